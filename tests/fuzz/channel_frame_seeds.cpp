// Writes the seed inputs of the frame decoder's fuzzer into the directory
// named by its argument: frames of every kind, alone and two in a row, as our
// own senders encode them, each behind the byte that chooses the piece size.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/channel_frame.h"

using zv::platform::Frame;
using zv::platform::FrameKind;
using zv::platform::TextSlot;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: channel_frame_seeds <corpus directory>\n");
    return 2;
  }
  const std::vector<Frame> frames = {
      {FrameKind::kSend, TextSlot::kNone, 0x402, 7, 3, ""},
      {FrameKind::kPost, TextSlot::kNone, 0x466, 2, 1500, ""},
      {FrameKind::kReply, TextSlot::kNone, 0, 6666, 0, ""},
      {FrameKind::kSend, TextSlot::kLParam, 0x401, 1, 0, "C:\\crm\\import.ini"},
      {FrameKind::kSend, TextSlot::kWParam, 0x40A, 0, 25, "Zażółć gęślą jaźń – €"},
      {FrameKind::kSend, TextSlot::kWParam, 0x46A, 0, 255, std::string(255, 'x')},
  };
  int written = 0;
  auto write = [&](char piece, const std::string& bytes) {
    std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(++written), std::ios::binary) << piece << bytes;
  };
  for (const Frame& frame : frames) {
    write('\0', zv::platform::EncodeFrame(frame));
    write('\x05', zv::platform::EncodeFrame(frame));
  }
  write('\0', zv::platform::EncodeFrame(frames[0]) + zv::platform::EncodeFrame(frames[4]));
  return 0;
}
