// crmctl, the CRM's side of the control channel, against the real importer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "platform/control_channel.h"
#include "tests/support/channel.h"
#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/loop_thread.h"
#include "tests/support/reply_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_id.h"
#include "tests/support/wait_until.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSubsetOf;

// Upper bound for every wait in these tests: crmctl's exit, the importer's window and the output
// they look for. A test that goes past it fails instead of hanging.
constexpr auto kWait = std::chrono::seconds(20);

// The lines of `output` that begin with one of the words crmctl prints, in order.
std::vector<std::string> ProtocolLines(const std::string& output) {
  // Keeps every line except those starting with "launch: " or "window: ". Those two carry the
  // child's pid and the window handle, which change from run to run, so only the remaining lines
  // can be compared word for word.
  std::vector<std::string> lines;
  for (const auto& line : test::SplitLines(output))
    if (line.rfind("launch: ", 0) != 0 && line.rfind("window: ", 0) != 0) lines.push_back(line);
  return lines;
}

class CrmctlTest : public ::testing::Test {
 protected:
  // The work directory must exist before any child starts, since every ChildProgram is handed it
  // together with the temporary directory.
  CrmctlTest() { fs::create_directory(Work()); }
  fs::path Work() const { return dir_.Path() / "work"; }

  std::unique_ptr<test::ChildProgram> Crmctl(const std::vector<std::string>& arguments) {
    return std::make_unique<test::ChildProgram>(CRMCTL_BIN, arguments, Work(), dir_.Path());
  }

  // Runs crmctl to its end; its exit code.
  int RunCrmctl(const std::vector<std::string>& arguments) {
    // The child is kept in crmctl_ so the test can still read its Stdout and Stderr after it has
    // exited.
    crmctl_ = Crmctl(arguments);
    const auto code = crmctl_->WaitExit(kWait);
    EXPECT_TRUE(code.has_value()) << "crmctl did not end";
    // -100 is not an exit code these tests expect, so a crmctl that never ended also fails the
    // caller's check of the code.
    return code.value_or(-100);
  }

  test::PrivateChannel channel_;
  test::TempDir dir_;
  std::unique_ptr<test::ChildProgram> crmctl_;
};

// Configuration 4 reaches the real importer with an ini file and no log directory, so the start
// (0x403) is answered with the log-directory error. crmctl then prints "start: failed", closes the
// importer with 0x406 and exits 2. Empty --dbhost, --dbpath and --dbfile still go out as switches.
TEST_F(CrmctlTest, StartThatFailsIsClosedAndExitsTwo) {
  EXPECT_EQ(RunCrmctl({"run", "--zevazav", ZEVAZAV_BIN, "--config", "4", "--session", "9", "--ini-file", "a.ini",
                       "--branches", "1"}),
            2)
      << crmctl_->Stderr();
  const auto out = crmctl_->Stdout();
  EXPECT_THAT(test::SplitLines(out)[0], AllOf(HasSubstr("launch: pid "), HasSubstr(" -tavrol -ID=crmctl-"),
                                              HasSubstr(" -DBHOST= -DBPATH= -DBFILE=")));
  EXPECT_THAT(test::SplitLines(out)[1], HasSubstr("window: "));
  // The expected order is 0x401 answered 6666, 0x40C answered 6666, 0x402 answered 0, the
  // importer's error, the failed start, the closing 0x406, then the importer's own exit status.
  EXPECT_THAT(ProtocolLines(out),
              ElementsAre("sent: 0x401 result 6666", "sent: 0x40C result 6666", "sent: 0x402 result 0",
                          "error: Niepoprawna konfiguracja katalogu na log importu: ", "start: failed",
                          "sent: 0x406 result 0", "exit: 0"));
}

// --id replaces the generated "crmctl-" id and --show adds -SHOW=1. crmctl is still expected to
// exit 2 here.
TEST_F(CrmctlTest, PassesTheTargetPathAndShowSwitches) {
  EXPECT_EQ(RunCrmctl({"run", "--zevazav", ZEVAZAV_BIN, "--config", "1", "--id", "moje-id", "--dbhost",
                       "host:", "--dbpath", "/dane/", "--dbfile", "crm.fdb", "--show"}),
            2);
  EXPECT_THAT(test::SplitLines(crmctl_->Stdout())[0],
              HasSubstr(" -tavrol -ID=moje-id -DBHOST=host: -DBPATH=/dane/ -DBFILE=crm.fdb -SHOW=1"));
  // The control window it finds is captioned with the importer's canonical path, "#" and the id.
  EXPECT_THAT(test::SplitLines(crmctl_->Stdout())[1], HasSubstr(fs::canonical(ZEVAZAV_BIN).string() + "#moje-id"));
}

TEST_F(CrmctlTest, HelpDocumentsModesOutputAndExitCodes) {
  EXPECT_EQ(RunCrmctl({"--help"}), 0);
  const auto help = crmctl_->Stdout();
  // Each prefix crmctl prints, plus the Ctrl-C and exit-status sections, must appear somewhere in
  // the general help.
  for (const char* word : {"run", "send", "status: ", "rejection: ", "error: ", "progress: ", "phase: ", "refused: ",
                           "end: ", "exit: ", "result: ", "Ctrl-C", "Exit status"})
    EXPECT_THAT(help, HasSubstr(word));
  EXPECT_EQ(RunCrmctl({"run", "--help"}), 0);
  EXPECT_THAT(crmctl_->Stdout(), AllOf(HasSubstr("--config"), HasSubstr("--zevazav"), HasSubstr("--ini-file"),
                                       HasSubstr("--stop-on-status")));
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CrmctlUsageTest : public CrmctlTest, public ::testing::WithParamInterface<UsageCase> {};

// Every usage case must end with exit code 3, including an importer that cannot be launched and
// one (/bin/true) that exits before showing a window.
TEST_P(CrmctlUsageTest, ExitsThree) { EXPECT_EQ(RunCrmctl(GetParam().arguments), 3) << crmctl_->Stderr(); }

INSTANTIATE_TEST_SUITE_P(
    Usage, CrmctlUsageTest,
    ::testing::Values(UsageCase{"NoMode", {}}, UsageCase{"UnknownMode", {"start"}},
                      UsageCase{"RunWithoutConfiguration", {"run"}},
                      UsageCase{"ConfigurationNotANumber", {"run", "--config", "x"}},
                      UsageCase{"MissingImporter", {"run", "--config", "1", "--zevazav", "/nonexistent/zevazav"}},
                      UsageCase{"ImporterEndsAtOnce", {"run", "--config", "1", "--zevazav", "/bin/true"}},
                      UsageCase{"SendWithoutWindow", {"send", "--message", "0x404"}},
                      UsageCase{"SendToUnknownCaption", {"send", "--caption", "nobody", "--message", "0x404"}},
                      UsageCase{"TextAndReplyTogether",
                                {"send", "--caption", "c", "--message", "1", "--text", "t", "--reply"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A program that never shows a control window.
fs::path SilentImporter(const fs::path& dir) {
  // A shell script that just sleeps for 60 s, so it is running but never opens a control window.
  const auto script = dir / "silent";
  test::WriteFile(script, "#!/bin/sh\nexec sleep 60\n");
  // owner_all gives the owner the execute bit, which crmctl needs to launch the script.
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

TEST_F(CrmctlTest, ImporterWithoutWindowIsStoppedAfterTheTimeout) {
  // With a 300 ms window-search timeout, crmctl gives up, stops the silent importer and exits 3.
  EXPECT_EQ(RunCrmctl({"run", "--config", "1", "--zevazav", SilentImporter(dir_.Path()).string(), "--find-timeout-ms",
                       "300"}),
            3);
  EXPECT_THAT(crmctl_->Stderr(), HasSubstr("crmctl: timed out waiting for the control window"));
}

TEST_F(CrmctlTest, CtrlCWhileWaitingForTheWindowStopsTheImporter) {
  crmctl_ =
      Crmctl({"run", "--config", "1", "--zevazav", SilentImporter(dir_.Path()).string(), "--find-timeout-ms", "60000"});
  // Waiting for "launch: " makes the SIGINT arrive after the child is started and while crmctl is
  // still searching for the window, within the 60 s search timeout.
  ASSERT_TRUE(test::WaitUntil([&] { return crmctl_->Stdout().find("launch: ") != std::string::npos; }, kWait));
  crmctl_->Signal(SIGINT);
  EXPECT_EQ(crmctl_->WaitExit(kWait), 3);
  EXPECT_THAT(crmctl_->Stderr(), HasSubstr("crmctl: interrupted waiting for the control window"));
}

// The low-level mode: one message at a time to a running importer.
TEST_F(CrmctlTest, SendModeSpeaksToARunningImporter) {
  // A unique id gives the importer a caption that no other test's window shares.
  const std::string id = test::UniqueId("send");
  test::ChildProgram importer(ZEVAZAV_BIN, {"-tavrol", "-ID=" + id}, Work(), dir_.Path());
  const auto caption = fs::canonical(ZEVAZAV_BIN).string() + "#" + id;
  const auto window = test::WaitForWindow(caption, kWait);
  ASSERT_NE(window, 0);

  // Message 0x401 with wParam 2 and the text "a.ini" is answered 6666, which send mode prints as
  // its "result: " line.
  EXPECT_EQ(RunCrmctl({"send", "--caption", caption, "--message", "0x401", "--wparam", "2", "--text", "a.ini"}), 0);
  EXPECT_THAT(test::SplitLines(crmctl_->Stdout()), ElementsAre("result: 6666"));

  // --reply passes crmctl's own window as lParam. The importer's error report reaches it before
  // the result, and a start with no log directory is answered -1.
  EXPECT_EQ(RunCrmctl({"send", "--caption", caption, "--message", "0x403", "--reply"}), 0);
  EXPECT_THAT(test::SplitLines(crmctl_->Stdout()),
              ElementsAre("error: Niepoprawna konfiguracja katalogu na log importu: ", "result: -1"));

  // --window takes the numeric handle and --message also takes decimal; 1030 is 0x406, after which
  // the importer exits 0 by itself.
  EXPECT_EQ(RunCrmctl({"send", "--window", std::to_string(window), "--message", "1030"}), 0);
  EXPECT_THAT(test::SplitLines(crmctl_->Stdout()), ElementsAre("result: 0"));
  EXPECT_EQ(importer.WaitExit(kWait), 0);
}

struct ScriptCase {
  const char* name;
  const char* script;
  int exit_code;
  std::vector<std::string> lines;  // after "window: "
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class CrmctlRunTest : public CrmctlTest, public ::testing::WithParamInterface<ScriptCase> {};

// A whole run against a stand-in importer that plays it.
TEST_P(CrmctlRunTest, FollowsTheRunToItsEnd) {
  // ZV_SCRIPT picks what the scripted importer plays. It is set before crmctl starts, so the
  // importer it launches inherits it, and it is removed again once crmctl has ended.
  setenv("ZV_SCRIPT", GetParam().script, 1);
  crmctl_ = Crmctl({"run", "--zevazav", SCRIPTED_IMPORTER_BIN, "--config", "1"});
  if (std::string(GetParam().script) == "wait") {
    // For "wait", the interrupt comes once the first status line has been printed, while the
    // scripted run is waiting.
    ASSERT_TRUE(test::WaitUntil([&] { return crmctl_->Stdout().find("status: ") != std::string::npos; }, kWait));
    crmctl_->Signal(SIGINT);
    crmctl_->Signal(SIGINT);  // a second Ctrl-C sends nothing more
  }
  EXPECT_EQ(crmctl_->WaitExit(kWait), GetParam().exit_code) << crmctl_->Stderr();
  unsetenv("ZV_SCRIPT");
  // The answers to the start and to the stop request race the reports that
  // follow them: they are checked apart from the order.
  auto lines = ProtocolLines(crmctl_->Stdout());
  // std::erase returns how many lines it removed. The lock-key line must appear exactly once,
  // wherever it landed.
  EXPECT_EQ(std::erase(lines, "start: lock key 5"), 1u);
  const auto stop_answers = std::erase(lines, "sent: 0x404 result 0");
  // Only the interrupted run sends 0x404. Even with two SIGINTs exactly one answer is expected,
  // because the second Ctrl-C must send nothing.
  EXPECT_EQ(stop_answers, std::string(GetParam().script) == "wait" ? 1u : 0u);
  EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, CrmctlRunTest,
    ::testing::Values(
        ScriptCase{
            "Completed",
            "complete",
            0,
            {"sent: 0x402 result 0", "status: Testowanie połączenia z bazą:", "phase: 502 goods", "progress: range 3",
             "progress: 1/3", "progress: 2/3", "progress: 3/3", "rejection: TW 7: brak jednostki",
             "phase: 0 all phases done", "status: Cały import zakończony pomyślnie!", "end: 0", "sent: 0x405 result 0",
             "sent: 0x406 result 0", "exit: 0"}},
        ScriptCase{"Refused",
                   "refuse",
                   2,
                   {"sent: 0x402 result 0", "status: Jest uruchomiony inny import. Proszę spróbować za chwilę.",
                    "refused: run refused: another import is running", "status: IMPORT PRZERWANY!", "end: 1",
                    "sent: 0x405 result 0", "sent: 0x406 result 0", "exit: 0"}},
        ScriptCase{"InterruptedByCtrlC",
                   "wait",
                   1,
                   {"sent: 0x402 result 0", "status: Testowanie połączenia z bazą:", "interrupt: stop requested",
                    "status: IMPORT PRZERWANY!", "end: 1", "sent: 0x405 result 0", "sent: 0x406 result 0", "exit: 0"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(CrmctlTest, StopOnStatusSendsTheStopRequestWhileThatLineIsHandled) {
  setenv("ZV_SCRIPT", "wait", 1);
  // The run stops on the status line containing "Testowanie", and stopping makes crmctl exit 1.
  EXPECT_EQ(RunCrmctl({"run", "--zevazav", SCRIPTED_IMPORTER_BIN, "--config", "1", "--stop-on-status", "Testowanie"}),
            1)
      << crmctl_->Stderr();
  unsetenv("ZV_SCRIPT");
  auto lines = ProtocolLines(crmctl_->Stdout());
  EXPECT_EQ(std::erase(lines, "start: lock key 5"), 1u);
  // The importer is still waiting for the status line's answer when the stop
  // request reaches it: the answer to 0x404 comes before anything else.
  EXPECT_THAT(lines, ElementsAre("sent: 0x402 result 0", "status: Testowanie połączenia z bazą:",
                                 "interrupt: stop requested at the status line: Testowanie połączenia z bazą:",
                                 "sent: 0x404 result 0", "status: IMPORT PRZERWANY!", "end: 1", "sent: 0x405 result 0",
                                 "sent: 0x406 result 0", "exit: 0"));
}

// A stand-in for the importer's side of a run: answers the start message by
// sending every kind of report to the reply window given in lParam.
class ScriptedImporter {
 public:
  ScriptedImporter() {
    // The window is created on the loop thread and its handle is copied out, so Handle() can be
    // read from the test thread.
    loop_.Run([this] {
      window_ = std::make_unique<platform::Window>(loop_.Loop(), test::UniqueId("scripted"));
      handle_ = window_->Handle();
      // Answers the start message (0x403) by sending each kind of report to the window given in
      // lParam. Sent messages wait for crmctl's answer while posted ones are only queued, yet the
      // expected output keeps this exact order.
      window_->On(0x403, [](const platform::Message& m) {
        const auto reply = m.lparam;
        // The CR LF splits this text into two printed lines: "status: " for the first and "status+
        // " for the continuation.
        platform::SendTextMessage(reply, 0x40A, "Błąd podczas połączenia: \r\nBłąd systemowy: brak");
        platform::SendTextMessage(reply, 0x40B, "Odrzut: zażółć");
        platform::SendTextMessage(reply, 0x46A, "Wyjątek(1): błąd");
        // wParam 1 sets the progress range (1000) and wParam 2 a position (500). crmctl prints
        // them as "range 1000" and "500/1000".
        platform::SendMessage(reply, 0x466, 1, 1000);
        platform::PostMessage(reply, 0x466, 2, 500);
        // Each phase code is printed with its name, and code 0 means all phases are done.
        for (int code : {502, 503, 516, 517, 530, 532, 533, 0}) platform::PostMessage(reply, 0x467, code, 0);
        platform::PostMessage(reply, 0x468, 0, 0);
        platform::SendMessage(reply, 0x465, 1, 0);
        // crmctl prints the start message's own answer last, as "result: 55".
        return platform::LResult{55};
      });
    });
  }
  ~ScriptedImporter() {
    // The window is destroyed on the loop thread it was created on, before the loop itself goes
    // away.
    loop_.Run([this] { window_.reset(); });
  }
  platform::WindowHandle Handle() const { return handle_; }

 private:
  test::LoopThread loop_;
  std::unique_ptr<platform::Window> window_;
  platform::WindowHandle handle_ = 0;
};

TEST_F(CrmctlTest, EveryReportIsPrintedWithItsPrefix) {
  ScriptedImporter importer;
  // --linger-ms keeps crmctl's reply window alive for 300 ms after the answer, so reports that
  // were only posted still get printed.
  EXPECT_EQ(RunCrmctl({"send", "--window", std::to_string(importer.Handle()), "--message", "0x403", "--reply",
                       "--linger-ms", "300"}),
            0);
  EXPECT_THAT(test::SplitLines(crmctl_->Stdout()),
              ElementsAre("status: Błąd podczas połączenia: ", "status+ Błąd systemowy: brak",
                          "rejection: Odrzut: zażółć", "error: Wyjątek(1): błąd", "progress: range 1000",
                          "progress: 500/1000", "phase: 502 goods", "phase: 503 contractors", "phase: 516 invoices",
                          "phase: 517 payments", "phase: 530 removing invoices", "phase: 532 warehouse headers",
                          "phase: 533 warehouse items / removing deleted warehouse items", "phase: 0 all phases done",
                          "refused: run refused: another import is running", "end: 1", "result: 55"));
}

TEST_F(CrmctlTest, SendModeSendsReportTexts) {
  test::ReplyRecorder target;
  // --report-text sends the text itself under 0x40A, and the ReplyRecorder records it under that
  // id.
  EXPECT_EQ(RunCrmctl({"send", "--window", std::to_string(target.Handle()), "--message", "0x40A", "--report-text",
                       "Połączenie testowe ok."}),
            0);
  EXPECT_THAT(target.Texts(0x40A), ElementsAre("Połączenie testowe ok."));
}

}  // namespace
}  // namespace zv
