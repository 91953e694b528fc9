// Frames a fuzzer would write, thrown at a real zevazav process from a seeded
// random source: whatever a connection sends, the importer acts on exactly the
// messages its decoder reads, answers each as the protocol says, drops only
// that connection, and afterwards still serves the CRM and closes cleanly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/channel_directory.h"
#include "platform/control_channel.h"
#include "platform/control_messages.h"
#include "tests/support/bad_frames.h"
#include "tests/support/channel.h"
#include "tests/support/child_program.h"
#include "tests/support/temp_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using platform::Frame;
using platform::FrameKind;
using platform::TextSlot;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr auto kWait = std::chrono::seconds(30);
constexpr std::uint32_t kSeed = 4021;
constexpr int kRounds = 300;
constexpr std::uint32_t kUnknownMessage = 0x4FF;

// Every message the CRM sends but the close, with random parameters; a start
// names a reply window that does not exist.
std::vector<Frame> ValidFrames() {
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<std::int64_t> number(-1000, 1000000);
  std::vector<Frame> frames;
  for (int i = 0; i < 4; ++i) {
    frames.push_back({FrameKind::kSend, TextSlot::kLParam, msg::kIniFile, number(random), 0, test::RandomText(random)});
    frames.push_back({FrameKind::kSend, TextSlot::kNone, msg::kBranches, number(random), number(random), {}});
    frames.push_back({FrameKind::kSend, TextSlot::kNone, msg::kConfigure, number(random), number(random), {}});
    frames.push_back({FrameKind::kSend, TextSlot::kNone, msg::kStart, number(random), number(random), {}});
    frames.push_back({FrameKind::kPost, TextSlot::kNone, msg::kTerminate, 0, 0, {}});
    frames.push_back({FrameKind::kSend, TextSlot::kNone, msg::kTerminated, 0, 0, {}});
    frames.push_back(
        {FrameKind::kSend, TextSlot::kWParam, kUnknownMessage, 0, number(random), test::RandomText(random)});
  }
  return frames;
}

bool Harmless(const Frame& frame) { return frame.message_id != msg::kClose; }

void CheckReply(const Frame& sent, platform::LResult result) {
  switch (sent.message_id) {
    case msg::kIniFile:
    case msg::kBranches: EXPECT_EQ(result, msg::kAcknowledged); break;
    case msg::kStart:
      // No configuration could be loaded without a target database.
      EXPECT_EQ(result, -1);
      break;
    default: EXPECT_EQ(result, 0);
  }
}

TEST(ImporterBadFrames, RandomBadFramesLeaveTheImporterServing) {
  test::PrivateChannel channel;
  test::TempDir dir;
  fs::create_directory(dir.Path() / "work");
  test::ChildProgram importer(ZEVAZAV_BIN, {"-tavrol", "-ID=zle-ramki"}, dir.Path() / "work", dir.Path());
  const auto window = test::WaitForWindow(fs::canonical(ZEVAZAV_BIN).string() + "#zle-ramki", kWait);
  ASSERT_NE(window, 0) << importer.Stderr();
  const std::string socket = platform::EndpointPath(channel.RuntimeDir(), window);

  test::BadFrameSource source(kSeed, ValidFrames(), Harmless);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(kSeed));
    test::ExpectWindowCopesWith(socket, source.Next(), CheckReply);
    if (::testing::Test::HasFatalFailure()) break;
  }

  EXPECT_EQ(platform::SendMessageWithTextInLParam(window, msg::kIniFile, 1, "import.ini"), msg::kAcknowledged);
  EXPECT_EQ(platform::SendMessage(window, msg::kBranches, 1, 0), msg::kAcknowledged);
  EXPECT_EQ(platform::SendMessage(window, msg::kClose, 0, 0), 0);
  EXPECT_EQ(importer.WaitExit(kWait), 0) << importer.Stderr();
  EXPECT_THAT(importer.Stderr(), HasSubstr("malformed frame"));
  EXPECT_THAT(importer.Stderr(), Not(HasSubstr("Sanitizer")));
  EXPECT_THAT(importer.Stderr(), Not(HasSubstr("runtime error:")));
}

}  // namespace
}  // namespace zv
