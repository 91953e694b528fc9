// The importer as the CRM meets it: a real zevazav process driven over the
// control channel from this test process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/control_channel.h"
#include "platform/control_messages.h"
#include "tests/support/channel.h"
#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/reply_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_id.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr auto kWait = std::chrono::seconds(10);

// Canonical form, because the caption waited for is compared as a whole string made of this path,
// "#" and the -ID value.
std::string ImporterPath() { return fs::canonical(ZEVAZAV_BIN).string(); }

// Lines of a process's output that begin with `prefix`, without it.
std::vector<std::string> LinesWith(const std::string& output, const std::string& prefix) {
  // Keeps output order, so tests can compare the trace as an exact sequence.
  std::vector<std::string> lines;
  for (const auto& line : test::SplitLines(output))
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  return lines;
}

// Runs a real importer with the "work" subfolder of a fresh temporary directory as its working
// directory and talks to its window over a private channel; reply_ receives whatever the importer
// sends back.
class ImporterProcessTest : public ::testing::Test {
 protected:
  // The work folder must exist before any launch, and LaunchTest relies on it staying empty when
  // the process does not serve.
  ImporterProcessTest() { fs::create_directory(Work()); }

  fs::path Work() const { return dir_.Path() / "work"; }

  // Launch must come before Send or CloseAndExpectExit, which use window_ and importer_. The
  // default id gives each launch its own caption for WaitForWindow to find.
  void Launch(std::vector<std::string> extra = {}, const std::string& id = test::UniqueId("z")) {
    std::vector<std::string> arguments = {"-tavrol", "-ID=" + id};
    // Extra switches go after the launch switch and the id.
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    importer_ = std::make_unique<test::ChildProgram>(ZEVAZAV_BIN, arguments, Work(), dir_.Path());
    caption_ = ImporterPath() + "#" + id;
    window_ = test::WaitForWindow(caption_, kWait);
    // A fatal assertion in a helper only returns from Launch; the calling test goes on with
    // window_ still 0.
    ASSERT_NE(window_, 0) << importer_->Stderr();
  }

  platform::LResult Send(std::uint32_t id, platform::WParam w = 0, platform::LParam l = 0) {
    return platform::SendMessage(window_, id, w, l);
  }

  // The close must answer 0, the process must exit with code 0, and no window with the caption may
  // remain.
  void CloseAndExpectExit() {
    EXPECT_EQ(Send(msg::kClose), 0);
    EXPECT_EQ(importer_->WaitExit(kWait), 0);
    EXPECT_EQ(platform::FindWindow(caption_), 0);
  }

  // Members are destroyed in reverse order, so importer_ goes first and the channel and temporary
  // directory outlive it.
  test::PrivateChannel channel_;
  test::TempDir dir_;
  test::ReplyRecorder reply_;
  std::unique_ptr<test::ChildProgram> importer_;
  std::string caption_;
  // Stays 0 until a window is found; 0 is also what WaitForWindow returns on timeout.
  platform::WindowHandle window_ = 0;
};

struct LaunchCase {
  const char* name;
  std::vector<std::string> arguments;
  // A value, which may be empty, is the id expected after "#" in the caption.
  std::optional<std::string> caption_id;  // the window's -ID part; nothing: no process left running
};

void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

// Longer than any path, within what one parameter of a process may hold.
const std::string kLong(100000, 'x');

class LaunchTest : public ImporterProcessTest, public ::testing::WithParamInterface<LaunchCase> {};

// Each case starts its own ChildProgram instead of using Launch, so the expected caption id can
// differ from the -ID argument, as "A=B" from "-id=A=B".
TEST_P(LaunchTest, LaunchSwitchDecidesWhetherTheProcessServes) {
  const auto& c = GetParam();
  test::ChildProgram importer(ZEVAZAV_BIN, c.arguments, Work(), dir_.Path());
  // A process that does not serve must exit with code 0, print nothing and create nothing in the
  // work folder.
  if (!c.caption_id) {
    EXPECT_EQ(importer.WaitExit(kWait), 0);
    EXPECT_EQ(importer.Stdout() + importer.Stderr(), "");
    EXPECT_TRUE(fs::is_empty(Work()));
    return;
  }
  // PrefixIsNoId and EmptyId expect a caption ending in "#" with nothing after it.
  window_ = test::WaitForWindow(ImporterPath() + "#" + *c.caption_id, kWait);
  ASSERT_NE(window_, 0) << importer.Stderr();
  EXPECT_EQ(Send(msg::kClose), 0);
  EXPECT_EQ(importer.WaitExit(kWait), 0);
}

// The launch switch is matched in any case, with or without "=value", in any position, but only
// with a leading dash and exactly that word. The first -ID wins, the id is everything after its
// first "=", and it is kept byte for byte even when it is not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, LaunchTest,
    ::testing::Values(
        LaunchCase{"LowerCase", {"-tavrol", "-ID=a"}, "a"}, LaunchCase{"Capitals", {"-TAVROL", "-ID=a"}, "a"},
        LaunchCase{"WithValue", {"-tavrol=1", "-ID=a"}, "a"}, LaunchCase{"LastParameter", {"-ID=a", "-TaVrOl"}, "a"},
        LaunchCase{"IdWithEquals", {"-tavrol", "-id=A=B"}, "A=B"},
        LaunchCase{"PrefixIsNoId", {"-tavrol", "-IDX=5"}, ""},
        LaunchCase{"FirstIdWins", {"-tavrol", "-ID=first", "-ID=second"}, "first"},
        LaunchCase{"WordWithoutDash", {"tavrol", "-ID=a"}, std::nullopt},
        LaunchCase{"OnlyParameter", {"-tavrol"}, std::nullopt},
        LaunchCase{"LongerWord", {"-tavrolx", "-ID=a"}, std::nullopt},
        LaunchCase{"NoLaunchSwitch", {"-ID=a", "-SHOW=1"}, std::nullopt}, LaunchCase{"NoParameters", {}, std::nullopt},
        LaunchCase{"EmptyParameters", {"", "-tavrol", "", "-ID=a", ""}, "a"},
        LaunchCase{"OnlyEmptyParameters", {"", ""}, std::nullopt}, LaunchCase{"EmptyId", {"-tavrol", "-ID="}, ""},
        LaunchCase{"VeryLongId", {"-tavrol", "-ID=" + kLong}, kLong},
        LaunchCase{"VeryLongLaunchSwitch", {"-tavrol=" + kLong, "-ID=a"}, "a"},
        LaunchCase{"VeryLongTargetPath",
                   {"-tavrol", "-ID=a", "-DBHOST=" + kLong + ":", "-DBPATH=" + kLong, "-DBFILE=" + kLong},
                   "a"},
        LaunchCase{"VeryLongUnknownSwitch", {"-tavrol", "-" + kLong, "-ID=a"}, "a"},
        LaunchCase{"NonUtf8Id", {"-tavrol", "-ID=\xFF\xFE\xC3("}, "\xFF\xFE\xC3("},
        LaunchCase{"NonUtf8Values",
                   {"-tavrol", "-ID=a", "-DBHOST=\xFF:", "-DBPATH=\xC3(/", "-DBFILE=\x80", "-SHOW=\xFF"},
                   "a"},
        LaunchCase{"NonUtf8LaunchSwitch", {"-\xFFtavrol", "-ID=a"}, std::nullopt},
        LaunchCase{"NonUtf8Parameter", {"\xC0\xAF", "-tavrol", "-ID=a"}, "a"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// No target database is configured, yet both messages are acknowledged.
TEST_F(ImporterProcessTest, IniFileAndBranchMessagesAreAcknowledged) {
  Launch();
  EXPECT_EQ(platform::SendMessageWithTextInLParam(window_, msg::kIniFile, 2, "import.ini"), msg::kAcknowledged);
  EXPECT_EQ(Send(msg::kBranches, 1), msg::kAcknowledged);
  CloseAndExpectExit();
}

// The first configure fails with no reply window to report to, so nothing is sent. The start names
// reply_ and fails with -1, so the second configure's error reaches it. The expected pair is the
// start's log-directory error, then the configure's database error.
TEST_F(ImporterProcessTest, ConfigurationErrorIsReportedOnlyOnceAReplyWindowIsKnown) {
  Launch();
  EXPECT_EQ(Send(msg::kConfigure, 1, 1), 0);
  EXPECT_THAT(reply_.Messages(), IsEmpty());
  EXPECT_EQ(Send(msg::kStart, 0, reply_.Handle()), -1);
  EXPECT_EQ(Send(msg::kConfigure, 1, 1), 0);
  EXPECT_THAT(reply_.Texts(msg::kErrorText), ElementsAre("Niepoprawna konfiguracja katalogu na log importu: ",
                                                         "invalid database handle (no active connection)"));
  CloseAndExpectExit();
}

// Without a configured log directory, the start answers -1 and sends exactly one error text; its
// lparam, 50, counts the text including its trailing space.
TEST_F(ImporterProcessTest, StartWithoutLogDirectoryFails) {
  Launch();
  EXPECT_EQ(Send(msg::kStart, 0, reply_.Handle()), -1);
  ASSERT_EQ(reply_.Messages().size(), 1u);
  const auto error = reply_.Messages()[0];
  EXPECT_EQ(error.id, msg::kErrorText);
  EXPECT_EQ(error.text, "Niepoprawna konfiguracja katalogu na log importu: ");
  EXPECT_EQ(error.lparam, 50);  // the text's length in characters
  CloseAndExpectExit();
}

// Both stop messages are answered with 0 and leave the process and its window in place when
// nothing runs.
TEST_F(ImporterProcessTest, StopWithoutRunDoesNothing) {
  Launch();
  EXPECT_EQ(Send(msg::kTerminate), 0);
  EXPECT_EQ(Send(msg::kTerminated), 0);
  EXPECT_TRUE(importer_->Running());
  // The same handle is still found, so the window was not recreated.
  EXPECT_EQ(platform::FindWindow(caption_), window_);
  CloseAndExpectExit();
}

TEST_F(ImporterProcessTest, CloseWithoutRunEndsTheProcess) {
  Launch();
  CloseAndExpectExit();
  // Launched without a target database: the start-up connection error is all it says.
  EXPECT_THAT(importer_->Stderr(), StartsWith("Problem z połączeniem do bazy danych: "));
}

// A Debug.txt file in the working directory turns on the trace, one "memo: " line per message on
// standard error. The ini-file message also logs its path and the branches message its value.
TEST_F(ImporterProcessTest, DebugModeTracesEveryMessage) {
  test::WriteFile(Work() / "Debug.txt", "");
  Launch();
  platform::SendMessageWithTextInLParam(window_, msg::kIniFile, 1, "C:\\crm\\import.ini");
  Send(msg::kBranches, 0);
  Send(msg::kConfigure, 1, 1);
  Send(msg::kStart, 0, reply_.Handle());
  Send(msg::kTerminate);
  Send(msg::kTerminated);
  CloseAndExpectExit();
  // Without a target connection the close cannot mark the row finished: traced, and it goes on.
  EXPECT_THAT(LinesWith(importer_->Stderr(), "memo: "),
              ElementsAre("INIPLIK", "C:\\crm\\import.ini", "LPODDZIALU", "0", "INI", "START", "TERMINATE",
                          "TERMINATED", StartsWith("TZEVAZAVMain.WmClose: SaveRunFinished: "), "CLOSE"));
}

// A file whose name only begins like the marker does not turn the trace on, and neither does
// -SHOW=1.
TEST_F(ImporterProcessTest, NoTraceWithoutDebugMarker) {
  test::WriteFile(Work() / "debug.txt.bak", "");
  Launch({"-SHOW=1"});
  Send(msg::kConfigure, 1, 1);
  CloseAndExpectExit();
  EXPECT_THAT(importer_->Stderr(), Not(HasSubstr("memo: ")));
}

// show is the -SHOW value passed; shown is the single "window: " line expected in the trace.
struct VisibilityCase {
  const char* name;
  bool loop_marker;  // "debug2.txt"
  const char* show;
  const char* shown;
};

void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name; }

class VisibilityTest : public ImporterProcessTest, public ::testing::WithParamInterface<VisibilityCase> {};

// Only -SHOW=1 gives "visible"; 0 and 2 give "hidden", with or without debug2.txt.
TEST_P(VisibilityTest, DebugModePrintsWhetherTheWindowIsShown) {
  const auto& c = GetParam();
  test::WriteFile(Work() / "Debug.txt", "");
  if (c.loop_marker) test::WriteFile(Work() / "debug2.txt", "");
  Launch({std::string("-SHOW=") + c.show});
  CloseAndExpectExit();
  EXPECT_THAT(LinesWith(importer_->Stderr(), "window: "), ElementsAre(c.shown));
}

INSTANTIATE_TEST_SUITE_P(Markers, VisibilityTest,
                         ::testing::Values(VisibilityCase{"DebugAndShow", false, "1", "visible"},
                                           VisibilityCase{"DebugOtherShow", false, "2", "hidden"},
                                           VisibilityCase{"BothMarkersAndShow", true, "1", "visible"},
                                           VisibilityCase{"BothMarkersOtherShow", true, "0", "hidden"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv
