/*
 * Tests the control channel between separate processes: finding a window by caption, send results,
 * the order of posts and sends, unknown messages, receivers that end, and handles that name no
 * window. TwoWayTest adds a window of the test's own on an event loop of the test thread, and
 * tells the peer about it. This lets messages and atom texts travel back, and shows that a send
 * does not stall while the other side sends back.
 */
#include "platform/control_channel.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/event_loop.h"
#include "platform/text.h"
#include "tests/platform/channel_peer_protocol.h"
#include "tests/platform/channel_test_support.h"

namespace zv::platform {
namespace {

using testing::ChannelTest;

constexpr char kCaption[] = "/opt/telva/zevazav#17";

// Files of a window left in the channel directory.
int EndpointFiles(const std::string& dir, WindowHandle handle) {
  int count = 0;
  // Matches "w<handle>." exactly, so for handle 42 a file named w421.x is not counted.
  std::string prefix = "w" + std::to_string(handle) + ".";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    count += entry.path().filename().string().starts_with(prefix);
  }
  return count;
}

TEST_F(ChannelTest, FindsAWindowByItsExactCaptionOnly) {
  auto peer = StartPeer(kCaption);
  auto other = StartPeer(std::string(kCaption) + "8");
  EXPECT_EQ(FindWindow(kCaption), peer->Handle());
  EXPECT_EQ(FindWindow(std::string(kCaption) + "8"), other->Handle());
  // A prefix of a caption or a change of case finds nothing; only the exact text matches.
  EXPECT_EQ(FindWindow("/opt/telva/zevazav#1"), 0);
  EXPECT_EQ(FindWindow("/OPT/telva/zevazav#17"), 0);
  EXPECT_EQ(FindWindow(""), 0);
}

TEST_F(ChannelTest, SendReturnsTheHandlersResult) {
  auto peer = StartPeer(kCaption);
  EXPECT_EQ(SendMessage(peer->Handle(), peer::kAdd, 40, 2), 42);
  // 2^40 - 7 checks that full 64-bit values cross, not just 32 bits.
  EXPECT_EQ(SendMessage(peer->Handle(), peer::kAdd, std::int64_t{1} << 40, -7), (std::int64_t{1} << 40) - 7);
}

TEST_F(ChannelTest, PostsAndSendsOfOneThreadAreHandledInTheOrderSent) {
  auto peer = StartPeer(kCaption);
  for (std::int64_t i = 1; i <= 300; ++i) {
    // Every seventh number is a send and the rest are posts. The peer answers 300 only if all 300
    // came in order, since a single gap would have latched -1.
    if (i % 7 == 0) {
      ASSERT_EQ(SendMessage(peer->Handle(), peer::kSequence, i, 0), i);
    } else {
      ASSERT_TRUE(PostMessage(peer->Handle(), peer::kSequence, i, 0));
    }
  }
  EXPECT_EQ(SendMessage(peer->Handle(), peer::kSequenceState, 0, 0), 300);
}

TEST_F(ChannelTest, UnknownMessageIsIgnoredWithoutLosingWhatFollows) {
  auto peer = StartPeer(kCaption);
  EXPECT_EQ(SendMessage(peer->Handle(), 0x999, 1, 2), 0);
  // The unknown send answers 0 and is logged. The unknown post between 1 and 2 must not make the
  // peer miss 2.
  EXPECT_NE(peer->Log().find("unknown message 0x999"), std::string::npos) << peer->Log();
  ASSERT_TRUE(PostMessage(peer->Handle(), peer::kSequence, 1, 0));
  ASSERT_TRUE(PostMessage(peer->Handle(), 0x998, 0, 0));
  ASSERT_TRUE(PostMessage(peer->Handle(), peer::kSequence, 2, 0));
  EXPECT_EQ(SendMessage(peer->Handle(), peer::kSequenceState, 0, 0), 2);
}

TEST_F(ChannelTest, WindowOfAnEndedProcessIsGone) {
  auto peer = StartPeer(kCaption);
  WindowHandle handle = peer->Handle();
  ASSERT_EQ(SendMessage(handle, peer::kAdd, 1, 1), 2);  // leaves a connection to reuse
  peer->Kill();
  // The connection kept from the first send now leads nowhere, so the send gives 0 and the post
  // gives false.
  EXPECT_EQ(SendMessage(handle, peer::kAdd, 1, 1), 0);
  EXPECT_FALSE(PostMessage(handle, peer::kAdd, 1, 1));
  EXPECT_EQ(FindWindow(kCaption), 0);
  EXPECT_EQ(EndpointFiles(RuntimeDir(), handle), 0) << "leftovers of the ended process are removed";
}

TEST_F(ChannelTest, ReceiverEndingWhileWeWaitGivesZero) {
  auto peer = StartPeer(kCaption);
  // The peer ends without replying, and this send returns 0 instead of waiting on.
  EXPECT_EQ(SendMessage(peer->Handle(), peer::kDieWithoutReply, 0, 0), 0);
  EXPECT_EQ(peer->WaitForExit(), 0);
}

TEST_F(ChannelTest, WindowDestroyedInItsHandlerStillAnswersThenIsGone) {
  auto peer = StartPeer(kCaption);
  WindowHandle handle = peer->Handle();
  // The result 77 still arrives even though the handler destroyed the window; after that, the
  // window is gone everywhere.
  EXPECT_EQ(SendMessage(handle, peer::kDestroyWindow, 0, 0), peer::kDestroyedResult);
  EXPECT_EQ(FindWindow(kCaption), 0);
  EXPECT_EQ(SendMessage(handle, peer::kAdd, 1, 1), 0);
  EXPECT_FALSE(PostMessage(handle, peer::kAdd, 1, 1));
  EXPECT_EQ(EndpointFiles(RuntimeDir(), handle), 0);
}

TEST_F(ChannelTest, HandlesThatNameNoWindow) {
  // Zero, a negative number, and a large number that no peer was given.
  for (WindowHandle handle : {WindowHandle{0}, WindowHandle{-5}, WindowHandle{123456789}}) {
    EXPECT_EQ(SendMessage(handle, peer::kAdd, 1, 1), 0) << handle;
    EXPECT_FALSE(PostMessage(handle, peer::kAdd, 1, 1)) << handle;
    EXPECT_EQ(SendTextMessage(handle, peer::kEchoText, "x"), 0) << handle;
  }
}

TEST_F(ChannelTest, PeerProcessQuitsOnAPostedMessage) {
  auto peer = StartPeer(kCaption);
  EXPECT_TRUE(PostMessage(peer->Handle(), peer::kQuit, 0, 0));
  EXPECT_EQ(peer->WaitForExit(), 0);
}

// The test's own window on a loop of the test thread, as the CRM has one.
class TwoWayTest : public ChannelTest {
 protected:
  // Handlers are registered before the peer starts. The peer is then told our handle in lParam,
  // and its answer of 1 confirms it took it.
  void SetUp() override {
    ChannelTest::SetUp();
    loop_ = std::make_unique<EventLoop>();
    window_ = std::make_unique<Window>(*loop_, "test window");
    window_->On(peer::kAdd, [](const Message& m) { return m.wparam + m.lparam; });
    window_->On(peer::kSequence, [this](const Message& m) {
      sequence_.push_back(m.wparam);
      return m.wparam;
    });
    window_->On(peer::kEchoText, [this](const Message& m) { return Receive(m.wparam, m.lparam); });
    window_->On(peer::kEchoLParamText, [this](const Message& m) { return Receive(m.lparam, m.wparam); });
    peer_ = StartPeer(kCaption);
    ASSERT_EQ(SendMessage(peer_->Handle(), peer::kSetReplyWindow, 0, window_->Handle()), 1);
  }
  void TearDown() override {
    // The peer is killed first so it no longer sends to a window being torn down. The loop goes
    // last because the window was made on it.
    peer_.reset();
    window_.reset();
    loop_.reset();
    ChannelTest::TearDown();
  }

  // Records the atom's text and the other parameter, then deletes the atom. The text is marked if
  // the atom outlives DeleteAtom. Returns 1 to the sender.
  LResult Receive(Atom atom, std::int64_t other) {
    received_.push_back(GetAtomName(atom).value_or("<no text>"));
    received_other_.push_back(other);
    DeleteAtom(atom);
    if (GetAtomName(atom)) received_.back() += "<atom still there>";
    return 1;
  }

  std::unique_ptr<EventLoop> loop_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<testing::PeerProcess> peer_;
  std::vector<std::int64_t> sequence_;
  std::vector<std::string> received_;
  std::vector<std::int64_t> received_other_;
};

TEST_F(TwoWayTest, PeerSendingBackDuringOurSendDoesNotDeadlock) {
  // No Run is active, so the peer's kAdd(3, 4) back to us can only be answered while this thread
  // waits inside SendMessage: 3 + 4 = 7, plus 1000.
  EXPECT_EQ(SendMessage(peer_->Handle(), peer::kAskBack, 3, 4), 1007);
  // What the peer posted before its send was handled before the send.
  EXPECT_EQ(sequence_, std::vector<std::int64_t>{1});
}

TEST_F(TwoWayTest, SendToOurOwnWindowFromItsThreadAndFromAnother) {
  // Succeeds from the window's own thread without Run being called.
  EXPECT_EQ(SendMessage(window_->Handle(), peer::kAdd, 5, 6), 11);
  LResult from_other_thread = 0;
  std::thread sender([&] {
    from_other_thread = SendMessage(window_->Handle(), peer::kAdd, 7, 8);
    // The sender quits only after its reply, so Run returning 3 shows the loop served the send
    // from the other thread.
    loop_->Quit(3);
  });
  EXPECT_EQ(loop_->Run(), 3);
  sender.join();
  EXPECT_EQ(from_other_thread, 15);
}

TEST_F(TwoWayTest, HandlerThatThrowsGivesZeroAndTheWindowServesOn) {
  window_->On(0x600, [](const Message&) -> LResult { throw std::runtime_error("handler broke"); });
  // The throw becomes result 0, and the next send shows the window still answers.
  EXPECT_EQ(SendMessage(window_->Handle(), 0x600, 0, 0), 0);
  EXPECT_EQ(SendMessage(window_->Handle(), peer::kAdd, 1, 2), 3);
}

TEST_F(TwoWayTest, CaptionChangeIsSeenBySearches) {
  window_->SetCaption("/usr/bin/crm#window");
  EXPECT_EQ(window_->Caption(), "/usr/bin/crm#window");
  // Searches see only the new caption, and the old one finds nothing.
  EXPECT_EQ(FindWindow("test window"), 0);
  EXPECT_EQ(FindWindow("/usr/bin/crm#window"), window_->Handle());
}

struct TextCase {
  const char* name;
  std::string text;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class AtomTextTest : public TwoWayTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(AtomTextTest, TextTravelsAsAnAtomBothWays) {
  const std::string& text = GetParam().text;
  auto length = static_cast<LResult>(text::CharCount(text));
  // The limit counts characters from CharCount, not bytes, so 255 two-byte "ą" letters count as
  // 255 here.
  bool fits = length <= static_cast<LResult>(kMaxAtomChars);

  LResult result = SendTextMessage(peer_->Handle(), peer::kEchoText, text);
  if (fits) {
    EXPECT_EQ(result, length);
    ASSERT_EQ(received_.size(), 1U);
    EXPECT_EQ(received_[0], text);
    EXPECT_EQ(received_other_[0], length) << "lParam carries the length in characters";
  } else {
    // Too long: the peer got atom 0 and returned -lParam, so the length still arrived in lParam
    // even though the text did not.
    EXPECT_EQ(result, -length) << "atom 0, and the length still in lParam";
    EXPECT_TRUE(received_.empty());
  }

  received_.clear();
  received_other_.clear();
  result = SendMessageWithTextInLParam(peer_->Handle(), peer::kEchoLParamText, 9, text);
  if (fits) {
    EXPECT_EQ(result, length);
    ASSERT_EQ(received_.size(), 1U);
    EXPECT_EQ(received_[0], text);
    EXPECT_EQ(received_other_[0], 9) << "wParam passes unchanged";
  } else {
    // Without a text atom here, the peer answers -1 and sends nothing back.
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(received_.empty());
  }
}

// For the Empty case the length is 0 and the text fits, so the peer still echoes an empty text and
// returns 0.
INSTANTIATE_TEST_SUITE_P(Texts, AtomTextTest,
                         ::testing::Values(TextCase{"Plain", "Import zakończony"},
                                           TextCase{"PolishLetters", "Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ"},
                                           TextCase{"Empty", ""}, TextCase{"MaxCharsTwoByteLetters", Repeat("ą", 255)},
                                           TextCase{"OneCharTooMany", Repeat("x", 256)},
                                           TextCase{"FarTooLong", Repeat("Błąd ", 300)}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(TwoWayTest, InvalidUtf8IsRepairedBeforeItTravels) {
  // The expected text shows the bad byte replaced by a single '?', so the peer counts 4
  // characters.
  EXPECT_EQ(SendTextMessage(peer_->Handle(), peer::kEchoText, "a\xC3(b"), 4);
  ASSERT_EQ(received_.size(), 1U);
  EXPECT_EQ(received_[0], "a?(b");
}

}  // namespace
}  // namespace zv::platform
