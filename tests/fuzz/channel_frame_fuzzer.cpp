// libFuzzer target: the bytes of one control channel connection, handed to the
// frame decoder in pieces as a socket may deliver them. Whatever the bytes,
// the decoder neither crashes nor reads outside them; every frame it reads is
// one our senders could have written (encoding it gives back exactly the bytes
// it came from) with a text an atom can hold; and what it holds while waiting
// for more is less than one frame of the largest size.
//
// The first byte chooses the size of the pieces (0: all at once); the rest is
// the connection's bytes, which also go through ValidUtf8, the senders' repair
// of texts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/channel_frame.h"
#include "platform/text.h"

namespace {

using zv::platform::Frame;
using zv::platform::FrameReader;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "frame decoder: %s\n", what);
  std::abort();
}

void CheckFrame(const Frame& frame, std::string_view stream, std::size_t& consumed) {
  const std::string encoded = zv::platform::EncodeFrame(frame);
  if (stream.substr(consumed, encoded.size()) != encoded) Broken("a frame read is not the bytes it came from");
  consumed += encoded.size();
  if (zv::platform::ValidUtf8(frame.text) != frame.text) Broken("a frame's text is not valid UTF-8");
  if (zv::text::CharCount(frame.text) > zv::platform::kMaxAtomChars) Broken("a frame's text is longer than an atom");
}

void CheckRepairedText(std::string_view bytes) {
  const std::string repaired = zv::platform::ValidUtf8(bytes);
  if (zv::platform::ValidUtf8(repaired) != repaired) Broken("a repaired text is not valid UTF-8");
  if (repaired.size() > bytes.size()) Broken("a repaired text grew");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] == 0 ? size : data[0];
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  CheckRepairedText(stream);

  FrameReader reader;
  std::size_t consumed = 0;
  for (std::size_t fed = 0; fed < stream.size();) {
    const std::size_t length = std::min(piece, stream.size() - fed);
    reader.Append(stream.data() + fed, length);
    fed += length;
    try {
      while (auto frame = reader.Next()) CheckFrame(*frame, stream, consumed);
    } catch (const zv::platform::MalformedFrame&) {
      // The connection is dropped here; nothing after this counts.
      return 0;
    }
    if (fed - consumed >= zv::platform::kFrameLengthBytes + zv::platform::kMaxFramePayloadBytes)
      Broken("the decoder holds more than one frame while it waits");
    if (reader.HasPartialFrame() != (fed > consumed)) Broken("the decoder misreports a partial frame");
  }
  return 0;
}
