// Frames a fuzzer would write, thrown at a live window from a seeded random
// source: the window acts on exactly the frames our decoder reads in the
// bytes, closes the connection at the first one that breaks the format, and
// goes on serving everybody else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/channel_directory.h"
#include "platform/channel_frame.h"
#include "platform/control_channel.h"
#include "tests/platform/channel_peer_protocol.h"
#include "tests/platform/channel_test_support.h"
#include "tests/support/bad_frames.h"

namespace zv::platform {
namespace {

using testing::ChannelTest;

constexpr std::uint32_t kSeed = 20240315;
constexpr int kRounds = 1000;
constexpr std::uint32_t kUnknownMessage = 0x5FF;

Frame MakeFrame(FrameKind kind, std::uint32_t id, WParam wparam, LParam lparam, TextSlot slot = TextSlot::kNone,
                std::string text = {}) {
  return Frame{kind, slot, id, wparam, lparam, std::move(text)};
}

std::vector<Frame> ValidFrames() {
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<std::int32_t> number;
  std::vector<Frame> frames;
  for (int i = 0; i < 8; ++i) {
    frames.push_back(MakeFrame(FrameKind::kSend, peer::kAdd, number(random), number(random)));
    frames.push_back(MakeFrame(FrameKind::kPost, peer::kAdd, number(random), number(random)));
    frames.push_back(
        MakeFrame(FrameKind::kSend, peer::kAdd, 0, number(random), TextSlot::kWParam, test::RandomText(random)));
    frames.push_back(
        MakeFrame(FrameKind::kSend, peer::kAdd, number(random), 0, TextSlot::kLParam, test::RandomText(random)));
  }
  frames.push_back(MakeFrame(FrameKind::kSend, kUnknownMessage, 1, 2));
  frames.push_back(MakeFrame(FrameKind::kSend, peer::kSequenceState, 0, 0));
  return frames;
}

// Messages after which the peer would no longer answer, and sums the peer
// could not compute.
bool Harmless(const Frame& frame) {
  if (frame.message_id == peer::kDieWithoutReply || frame.message_id == peer::kDestroyWindow ||
      frame.message_id == peer::kQuit)
    return false;
  LResult sum;
  return frame.message_id != peer::kAdd || !__builtin_add_overflow(frame.wparam, frame.lparam, &sum);
}

void CheckReply(const Frame& sent, LResult result) {
  if (sent.message_id == peer::kAdd && sent.text_slot == TextSlot::kNone) {
    EXPECT_EQ(result, sent.wparam + sent.lparam);
  } else if (sent.message_id == kUnknownMessage) {
    EXPECT_EQ(result, 0);
  }
}

TEST_F(ChannelTest, RandomBadFramesChangeNothingButTheirOwnConnection) {
  auto peer = StartPeer("peer#random");
  const std::string socket = EndpointPath(RuntimeDir(), peer->Handle());
  test::BadFrameSource source(kSeed, ValidFrames(), Harmless);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(kSeed));
    test::ExpectWindowCopesWith(socket, source.Next(), CheckReply);
    if (::testing::Test::HasFatalFailure()) return;
    if (round % 10 == 0) {
      ASSERT_EQ(SendMessage(peer->Handle(), peer::kAdd, 20, 22), 42) << peer->Log();
    }
  }
  EXPECT_EQ(SendMessage(peer->Handle(), peer::kAdd, 1, 1), 2) << peer->Log();
}

}  // namespace
}  // namespace zv::platform
