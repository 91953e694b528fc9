// What a window does with peers that do not keep to the protocol: it logs,
// closes their connection, changes nothing and serves everybody else.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/channel_directory.h"
#include "platform/channel_frame.h"
#include "platform/control_channel.h"
#include "tests/platform/channel_peer_protocol.h"
#include "tests/platform/channel_test_support.h"
#include "tests/support/raw_connection.h"

namespace zv::platform {
namespace {

using test::RawConnection;
using testing::ChannelTest;

// A plain send of kAdd(2, 3) with no text; the peer would answer it with the sum 5.
Frame AddFrame(FrameKind kind = FrameKind::kSend) {
  Frame frame;
  frame.kind = kind;
  frame.message_id = peer::kAdd;
  frame.wparam = 2;
  frame.lparam = 3;
  return frame;
}

// A well-formed frame with the bytes at `offset` overwritten.
std::string Patched(std::string bytes, std::size_t offset, std::string_view patch) {
  bytes.replace(offset, patch.size(), patch);
  return bytes;
}

// Gives the four length bytes in this machine's byte order, as memcpy copies them; each case
// appends whatever bytes it chooses.
std::string LengthPrefix(std::uint32_t length) {
  std::string bytes(sizeof(length), '\0');
  std::memcpy(bytes.data(), &length, sizeof(length));
  return bytes;
}

// Encodes kAdd(2, 3) carrying `text` in the given slot, and the cases then break one field of it.
std::string WithText(TextSlot slot, std::string text) {
  Frame frame = AddFrame();
  frame.text_slot = slot;
  frame.text = std::move(text);
  return EncodeFrame(frame);
}

// Offsets in an encoded frame: length 0, magic 4, kind 8, slot 9, text bytes 10.
struct BadFrameCase {
  const char* name;
  std::string bytes;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const BadFrameCase& c, std::ostream* out) { *out << c.name; }

class BadFrameTest : public ChannelTest, public ::testing::WithParamInterface<BadFrameCase> {};

TEST_P(BadFrameTest, IsLoggedAndOnlyThatConnectionIsDropped) {
  auto peer = StartPeer("peer#1");
  // Sequence 1 goes first, so that sequence 2 afterwards shows the other connection and the
  // window's state both survived the bad frame.
  ASSERT_EQ(SendMessage(peer->Handle(), peer::kSequence, 1, 0), 1);  // another sender's open connection

  RawConnection raw(EndpointPath(RuntimeDir(), peer->Handle()));
  raw.Write(GetParam().bytes);
  EXPECT_TRUE(raw.ClosedByPeer());
  EXPECT_NE(peer->Log().find("malformed frame"), std::string::npos) << peer->Log();
  // Every well-formed base frame in these cases is kAdd, so a handled 0x500 line would mean a
  // broken frame was acted on.
  EXPECT_EQ(peer->Log().find("handled 0x500"), std::string::npos) << "nothing was acted on";

  EXPECT_EQ(SendMessage(peer->Handle(), peer::kSequence, 2, 0), 2);
  EXPECT_EQ(SendMessage(peer->Handle(), peer::kAdd, 20, 22), 42);
}

// Each case breaks the format in one place. Lengths go above kMaxFramePayloadBytes or below a
// header. Fields are patched at the offsets listed above, such as the text length at 10 set to 2
// against the 3 bytes of "abc". Other cases send a reply kind to a window, text with no slot, 256
// characters of text, or bytes that are not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Frames, BadFrameTest,
    ::testing::Values(
        BadFrameCase{"Garbage", std::string(64, '\xAB')},
        BadFrameCase{"HugeLength", LengthPrefix(0xFFFFFFF0U) + std::string(100, '\0')},
        BadFrameCase{"LengthJustOverTheLimit", LengthPrefix(kMaxFramePayloadBytes + 1) + std::string(100, 'x')},
        BadFrameCase{"LengthShorterThanAHeader", LengthPrefix(4) + "abcd"},
        BadFrameCase{"BadMagic", Patched(EncodeFrame(AddFrame()), 4, "XXXX")},
        BadFrameCase{"UnknownKind", Patched(EncodeFrame(AddFrame()), 8, "\x09")},
        BadFrameCase{"ReplySentToAWindow", EncodeFrame(AddFrame(FrameKind::kReply))},
        BadFrameCase{"UnknownTextSlot", Patched(WithText(TextSlot::kWParam, "abc"), 9, "\x07")},
        BadFrameCase{"TextLengthDisagreesWithFrameLength", Patched(WithText(TextSlot::kWParam, "abc"), 10, "\x02")},
        BadFrameCase{"TextWithoutSlot", WithText(TextSlot::kNone, "abc")},
        BadFrameCase{"TextOverAtomLength", WithText(TextSlot::kWParam, std::string(256, 'x'))},
        BadFrameCase{"TextNotUtf8", WithText(TextSlot::kLParam, "\xC3\x28")}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ChannelTest, FrameArrivingInPiecesIsAssembled) {
  auto peer = StartPeer("peer#1");
  RawConnection raw(EndpointPath(RuntimeDir(), peer->Handle()));
  std::string bytes = EncodeFrame(AddFrame());
  // One byte per write with a pause between, so the window must assemble the frame from many
  // pieces.
  for (char byte : bytes) {
    raw.Write(std::string_view(&byte, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FrameReader reader;
  // A reply without text is exactly the length prefix plus the header, and its wparam carries 2 +
  // 3 = 5.
  std::string reply = raw.Read(kFrameLengthBytes + kFrameHeaderBytes);
  reader.Append(reply.data(), reply.size());
  auto frame = reader.Next();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->kind, FrameKind::kReply);
  EXPECT_EQ(frame->wparam, 5);
}

TEST_F(ChannelTest, HalfAFrameDoesNotHoldUpOtherSenders) {
  auto peer = StartPeer("peer#1");
  {
    RawConnection raw(EndpointPath(RuntimeDir(), peer->Handle()));
    // Only the first 13 bytes are written, and the connection stays open while another sender is
    // served.
    raw.Write(EncodeFrame(AddFrame()).substr(0, 13));
    EXPECT_EQ(SendMessage(peer->Handle(), peer::kAdd, 20, 22), 42);
  }
  // Its end in the middle of the frame is noted, the half frame is not acted
  // on, and the window serves on.
  EXPECT_TRUE(peer->WaitForLog("in the middle of a frame")) << peer->Log();
  EXPECT_EQ(SendMessage(peer->Handle(), peer::kAdd, 1, 1), 2);
  std::string log = peer->Log();
  std::size_t handled = 0;
  for (auto at = log.find("handled 0x500"); at != std::string::npos; at = log.find("handled 0x500", at + 1)) {
    ++handled;
  }
  // Two handled kAdd lines come from the sends of 20 + 22 and 1 + 1; the half frame added none.
  EXPECT_EQ(handled, 2U) << log;
}

TEST_F(ChannelTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the window as another user";
  // The window runs as nobody in a directory of its own; we connect as root.
  auto nobody_dir = temp_.Path() / "nobody-rt";
  std::filesystem::create_directory(nobody_dir);
  ASSERT_EQ(::chown(nobody_dir.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(nobody_dir.c_str(), 0700), 0);
  // as_nobody starts the peer through setpriv, and it uses a directory of its own rather than
  // ours.
  auto peer = StartPeer(testing::PeerOptions{"peer#nobody", nobody_dir.string(), true});

  RawConnection raw(EndpointPath(nobody_dir.string(), peer->Handle()));
  raw.Write(EncodeFrame(AddFrame()));
  EXPECT_TRUE(raw.ClosedByPeer()) << "no reply, connection closed";
  // We are root, so the window logs user 0 and refuses before handling anything.
  EXPECT_NE(peer->Log().find("refused a connection from user 0"), std::string::npos) << peer->Log();
  EXPECT_EQ(peer->Log().find("handled"), std::string::npos) << peer->Log();
}

}  // namespace
}  // namespace zv::platform
