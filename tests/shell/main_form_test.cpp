#include "shell/main_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/system.h"
#include "shell/command_line.h"
#include "shell/control_messages.h"
#include "tests/shell/fake_operations.h"
#include "tests/support/channel.h"
#include "tests/support/files.h"
#include "tests/support/loop_thread.h"
#include "tests/support/reply_recorder.h"
#include "tests/support/temp_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto kWait = std::chrono::seconds(10);

// The control window on a loop thread of its own, driven through the real
// control channel, with the other layers replaced by recording stand-ins.
class ControlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Fake() = {};
    old_cwd_ = fs::current_path();
    fs::current_path(work_.Path());
  }

  void TearDown() override {
    loop_.Run([this] { form_.reset(); });
    fs::current_path(old_cwd_);
    SetProcessParameters({});
    test::Fake() = {};
  }

  void Create(std::vector<std::string> parameters = {"-tavrol", "-ID=w"}, bool debug = false) {
    if (debug) test::WriteFile("Debug.txt", "");
    SetProcessParameters(std::move(parameters));
    loop_.Run([this] {
      form_ = std::make_unique<TZEVAZAVMain>(loop_.Loop());
      handle_ = form_->Handle();
    });
  }

  // A window told its configuration, with a log directory the start accepts.
  void CreateConfigured(bool debug = false) {
    test::Fake().katalog1 = LogDir();
    Create({"-tavrol", "-ID=w"}, debug);
    Send(msg::kConfigure, 1, 5);
  }

  platform::LResult Send(std::uint32_t id, platform::WParam w = 0, platform::LParam l = 0) {
    return platform::SendMessage(handle_, id, w, l);
  }
  platform::LResult Start(platform::WParam w = 0) { return Send(msg::kStart, w, reply_.Handle()); }

  // Reads the window's state, or the stand-ins', on the loop's thread.
  template <class F>
  auto OnLoop(F f) {
    decltype(f()) value{};
    loop_.Run([&] { value = f(); });
    return value;
  }
  std::vector<std::string> Calls() {
    return OnLoop([] { return test::Fake().calls; });
  }
  void ClearCalls() {
    loop_.Run([] { test::Fake().calls.clear(); });
  }
  std::vector<std::string> Memo() {
    return OnLoop([this] { return form_->Memo(); });
  }
  std::vector<std::string> Errors() { return reply_.Texts(msg::kErrorText); }

  // A log directory the start accepts.
  std::string LogDir() {
    const auto dir = work_.Path() / "logs";
    fs::create_directories(dir);
    return dir.string();
  }

  test::PrivateChannel channel_;
  test::TempDir work_;
  fs::path old_cwd_;
  test::LoopThread loop_;
  test::ReplyRecorder reply_;
  std::unique_ptr<TZEVAZAVMain> form_;
  platform::WindowHandle handle_ = 0;
};

TEST_F(ControlWindowTest, CaptionAndTargetPathComeFromTheCommandLine) {
  Create({"-tavrol", "-id=A=B", "-DBHOST=serwer:", "-DBPATH=/dane/", "-DBFILE=crm.fdb"});
  const auto caption = platform::ProgramPath() + "#A=B";
  EXPECT_EQ(OnLoop([this] { return form_->Caption(); }), caption);
  EXPECT_EQ(platform::FindWindow(caption), handle_);
  const auto pieces = OnLoop([this] { return form_->TargetPath(); });
  EXPECT_EQ(pieces.host, "serwer:");
  EXPECT_EQ(pieces.path, "/dane/");
  EXPECT_EQ(pieces.file, "crm.fdb");
  EXPECT_EQ(OnLoop([this] { return form_->ReplyWindow(); }), 0);
}

struct VisibilityCase {
  const char* name;
  bool debug_marker;
  const char* show;  // nullptr: no -SHOW switch
  bool visible;
};

class VisibilityTest : public ControlWindowTest, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(VisibilityTest, ShownOnlyInDebugModeWithShowOne) {
  std::vector<std::string> parameters = {"-tavrol", "-ID=v"};
  if (GetParam().show) parameters.push_back(std::string("-SHOW=") + GetParam().show);
  Create(parameters, GetParam().debug_marker);
  EXPECT_EQ(OnLoop([this] { return form_->Visible(); }), GetParam().visible);
  EXPECT_EQ(OnLoop([this] { return form_->DebugMode(); }), GetParam().debug_marker);
}

INSTANTIATE_TEST_SUITE_P(Creation, VisibilityTest,
                         ::testing::Values(VisibilityCase{"ShowWithoutMarker", false, "1", false},
                                           VisibilityCase{"ShowWithDebugMarker", true, "1", true},
                                           VisibilityCase{"OtherShowValue", true, "yes", false},
                                           VisibilityCase{"NoShowSwitch", true, nullptr, false},
                                           VisibilityCase{"Nothing", false, nullptr, false}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ControlWindowTest, IdleTimerRunsUntilTheIniFileMessage) {
  Create();
  EXPECT_TRUE(OnLoop([this] { return form_->IdleTimerRunning(); }));
  Send(msg::kConfigure, 1, 1);
  EXPECT_TRUE(OnLoop([this] { return form_->IdleTimerRunning(); }));
  EXPECT_EQ(platform::SendMessageWithTextInLParam(handle_, msg::kIniFile, 1, "a.ini"), msg::kAcknowledged);
  EXPECT_FALSE(OnLoop([this] { return form_->IdleTimerRunning(); }));
}

TEST_F(ControlWindowTest, IdleTimerRunsUntilTheBranchMessage) {
  Create();
  EXPECT_EQ(Send(msg::kBranches, 1), msg::kAcknowledged);
  EXPECT_FALSE(OnLoop([this] { return form_->IdleTimerRunning(); }));
}

struct FlagCase {
  platform::WParam wparam;
  bool flag;
};

class IniFileFlagTest : public ControlWindowTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(IniFileFlagTest, OnlyOneSetsTheFlag) {
  Create({"-tavrol", "-ID=i"}, true);
  const std::string file = "C:\\CRM\\import zażółć.ini";
  EXPECT_EQ(platform::SendMessageWithTextInLParam(handle_, msg::kIniFile, GetParam().wparam, file),
            msg::kAcknowledged);
  EXPECT_EQ(OnLoop([this] { return form_->IniFlag(); }), GetParam().flag);
  EXPECT_EQ(OnLoop([this] { return form_->IniFile(); }), file);
  EXPECT_THAT(Memo(), ElementsAre("INIPLIK", file));
}

class BranchFlagTest : public ControlWindowTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(BranchFlagTest, OnlyOneSetsTheFlag) {
  Create({"-tavrol", "-ID=b"}, true);
  EXPECT_EQ(Send(msg::kBranches, GetParam().wparam), msg::kAcknowledged);
  EXPECT_EQ(OnLoop([this] { return form_->OddzialyFlag(); }), GetParam().flag);
  EXPECT_THAT(Memo(), ElementsAre("LPODDZIALU", GetParam().flag ? "1" : "0"));
}

const auto kFlagCases = ::testing::Values(FlagCase{1, true}, FlagCase{2, false}, FlagCase{0, false},
                                          FlagCase{-1, false});
INSTANTIATE_TEST_SUITE_P(Flags, IniFileFlagTest, kFlagCases);
INSTANTIATE_TEST_SUITE_P(Flags, BranchFlagTest, kFlagCases);

TEST_F(ControlWindowTest, IniFileMessageWithoutTextLeavesTheNameEmpty) {
  Create();
  EXPECT_EQ(Send(msg::kIniFile, 1, 12345), msg::kAcknowledged);
  EXPECT_EQ(OnLoop([this] { return form_->IniFile(); }), "");
  EXPECT_TRUE(OnLoop([this] { return form_->IniFlag(); }));
}

TEST_F(ControlWindowTest, ConfigureStoresSessionAndKeyAndLoads) {
  Create({"-tavrol", "-ID=c"}, true);
  EXPECT_EQ(Send(msg::kConfigure, 7, 42), 0);
  const auto opcje = OnLoop([this] { return form_->Opcje(); });
  EXPECT_EQ(opcje.IdSesji, 7);
  EXPECT_EQ(opcje.IdKonfImport, 42);
  EXPECT_THAT(Calls(), ElementsAre("LoadConfiguration"));
  EXPECT_THAT(Memo(), ElementsAre("INI"));
}

TEST_F(ControlWindowTest, ConfigurationErrorReachesOnlyAKnownReplyWindow) {
  test::Fake().load_error = "brak tabeli\r\nKONFIMPORT";
  Create();
  Send(msg::kConfigure, 1, 2);
  EXPECT_THAT(reply_.Messages(), IsEmpty());
  EXPECT_EQ(Start(), -1);
  Send(msg::kConfigure, 1, 2);
  EXPECT_THAT(Errors(), ElementsAre("Niepoprawna konfiguracja katalogu na log importu: ", "brak tabeli KONFIMPORT"));
}

struct LogDirCase {
  const char* name;
  std::function<std::string(const fs::path& work)> katalog1;
};

void PrintTo(const LogDirCase& c, std::ostream* os) { *os << c.name; }

class LogDirectoryTest : public ControlWindowTest, public ::testing::WithParamInterface<LogDirCase> {};

TEST_P(LogDirectoryTest, StartFailsBeforeAnyDatabaseWork) {
  const auto katalog1 = GetParam().katalog1(work_.Path());
  test::Fake().katalog1 = katalog1;
  Create();
  Send(msg::kConfigure, 1, 1);
  EXPECT_EQ(Start(), -1);
  EXPECT_THAT(Errors(), ElementsAre("Niepoprawna konfiguracja katalogu na log importu: " + katalog1));
  EXPECT_THAT(Calls(), ElementsAre("LoadConfiguration"));
  EXPECT_FALSE(OnLoop([this] { return form_->RunActive(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Start, LogDirectoryTest,
    ::testing::Values(
        LogDirCase{"Empty", [](const fs::path&) { return std::string(); }},
        LogDirCase{"Missing", [](const fs::path& w) { return (w / "nie ma").string(); }},
        LogDirCase{"AFileNotAFolder",
                   [](const fs::path& w) {
                     test::WriteFile(w / "plik", "");
                     return (w / "plik").string();
                   }}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ControlWindowTest, UnwritableLogDirectoryFailsTheStart) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  const auto dir = work_.Path() / "ro";
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  test::Fake().katalog1 = dir.string();
  Create();
  Send(msg::kConfigure, 1, 1);
  EXPECT_EQ(Start(), -1);
  EXPECT_THAT(Errors(), ElementsAre("Nie można zapisać logu w katalogu na log importu"));
  EXPECT_THAT(Calls(), ElementsAre("LoadConfiguration"));
}

TEST_F(ControlWindowTest, StartRunsTheStepsInOrderAndAnswersTheLockKey) {
  test::Fake().katalog1 = LogDir();
  test::Fake().id_oddzialu = 9;
  Create({"-tavrol", "-ID=s"}, true);
  Send(msg::kBranches, 1);
  Send(msg::kConfigure, 3, 5);
  EXPECT_EQ(Start(11), 77);

  EXPECT_THAT(Calls(), ElementsAre("LoadConfiguration", "ConnectFPPCS", "CreateImportThread 11 1",
                                   "CommitPytanieIfActive", "SaveNextRunTime", "ZalozBlokade 100 5 3", "Resume"));
  const auto thread = OnLoop([] { return test::Fake().thread.lock(); });
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->branch, 9);
  EXPECT_TRUE(thread->branch_flag);
  EXPECT_TRUE(thread->below_normal);
  EXPECT_FALSE(thread->terminated);
  EXPECT_FALSE(thread->odmowa);
  ASSERT_TRUE(thread->handed_over);
  EXPECT_EQ(thread->handed_over->IdBlokady, 77);
  EXPECT_EQ(thread->handed_over->IdKonfImport, 5);
  EXPECT_GT(thread->handed_over->CzasStartu, 0);
  EXPECT_TRUE(OnLoop([this] { return form_->RunActive(); }));
  EXPECT_FALSE(fs::exists(fs::path(LogDir()) / "test.txt"));
  EXPECT_THAT(reply_.Messages(), IsEmpty());

  const auto memo = Memo();
  ASSERT_EQ(memo.size(), 8u);
  EXPECT_THAT(std::vector<std::string>(memo.begin(), memo.begin() + 5),
              ElementsAre("LPODDZIALU", "1", "INI", "START", "BAZA OK"));
  EXPECT_THAT(memo[5], ::testing::MatchesRegex(
                          "CZAS SERWERA: [0-9]{2}\\.[0-9]{2}\\.[0-9]{4}( [0-9]{2}:[0-9]{2}:[0-9]{2})?"));
  EXPECT_EQ(memo[6], "CZAS SERWERA ZAPISANO DO BAZY DANYCH");
  EXPECT_EQ(memo[7], "START_");
}

TEST_F(ControlWindowTest, FailedScheduleUpdateStartsTheThreadRefused) {
  test::Fake().save_next_error = "row locked";
  CreateConfigured(true);
  EXPECT_EQ(Start(), 77);
  const auto thread = OnLoop([] { return test::Fake().thread.lock(); });
  ASSERT_TRUE(thread);
  EXPECT_TRUE(thread->terminated_before_resume);
  EXPECT_TRUE(thread->resumed);
  EXPECT_TRUE(thread->odmowa);
  EXPECT_TRUE(OnLoop([this] { return form_->Odmowa(); }));
  EXPECT_THAT(Errors(), IsEmpty());
  const auto memo = Memo();
  EXPECT_EQ(std::count(memo.begin(), memo.end(), "CZAS SERWERA ZAPISANO DO BAZY DANYCH"), 0);

  // The refused run neither marks the row finished nor releases a lock.
  Send(msg::kTerminated);
  ClearCalls();
  Send(msg::kClose);
  EXPECT_THAT(Calls(), ElementsAre("CloseTargetConnection"));
  EXPECT_EQ(loop_.WaitEnded(kWait), 0);
}

TEST_F(ControlWindowTest, RefusedLockStartsTheThreadRefused) {
  test::Fake().lock_placed = false;
  CreateConfigured();
  EXPECT_EQ(Start(), 0);
  const auto thread = OnLoop([] { return test::Fake().thread.lock(); });
  ASSERT_TRUE(thread);
  EXPECT_TRUE(thread->terminated_before_resume);
  EXPECT_TRUE(thread->resumed);
  EXPECT_TRUE(thread->odmowa);
  EXPECT_THAT(Errors(), IsEmpty());
}

// A start that fails after the thread exists must not let it import without
// its lock: the thread is stopped before it runs and only reports its end.
TEST_F(ControlWindowTest, ErrorAfterTheThreadExistsStopsItBeforeItRuns) {
  test::Fake().commit_error = "connection lost";
  CreateConfigured();
  EXPECT_EQ(Start(), -1);
  EXPECT_THAT(Errors(), ElementsAre("connection lost"));
  const auto thread = OnLoop([] { return test::Fake().thread.lock(); });
  ASSERT_TRUE(thread);
  EXPECT_TRUE(thread->terminated_before_resume);
  EXPECT_TRUE(thread->resumed);
  EXPECT_FALSE(thread->odmowa);
  EXPECT_THAT(Calls(), ElementsAre("LoadConfiguration", "ConnectFPPCS", "CreateImportThread 0 1",
                                   "CommitPytanieIfActive", "Terminate", "Resume"));
  EXPECT_TRUE(OnLoop([this] { return form_->RunActive(); }));
}

TEST_F(ControlWindowTest, ErrorTextIsOneLineOfAtMost250Characters) {
  std::string long_tail;
  for (int i = 0; i < 300; ++i) long_tail += "ż";
  test::Fake().connect_error = "Błąd\r\nlogowania " + long_tail;
  CreateConfigured();
  EXPECT_EQ(Start(), -1);
  std::string expected = "Błąd logowania ";
  for (int i = 0; i < 250 - 15; ++i) expected += "ż";
  EXPECT_THAT(Errors(), ElementsAre(expected));
  EXPECT_FALSE(OnLoop([this] { return form_->RunActive(); }));
  EXPECT_THAT(Calls(), ElementsAre("LoadConfiguration", "ConnectFPPCS"));
}

TEST_F(ControlWindowTest, ThreadThatCannotBeCreatedFailsTheStart) {
  test::Fake().create_thread_fails = true;
  CreateConfigured();
  EXPECT_EQ(Start(), -1);
  EXPECT_THAT(Errors(), ElementsAre("no thread"));
  EXPECT_FALSE(OnLoop([this] { return form_->RunActive(); }));
}

TEST_F(ControlWindowTest, SecondStartWhileARunIsActiveIsRefused) {
  CreateConfigured();
  EXPECT_EQ(Start(), 77);
  EXPECT_EQ(Start(), -1);
  EXPECT_THAT(Errors(), ElementsAre("Import jest już uruchomiony w tym procesie."));
  const auto calls = Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CreateImportThread 0 1"), 1);
}

TEST_F(ControlWindowTest, StopRequestReachesOnlyALivingThread) {
  CreateConfigured(true);
  EXPECT_EQ(Send(msg::kTerminate), 0);  // no run yet: nothing to stop
  EXPECT_EQ(Start(), 77);
  EXPECT_EQ(Send(msg::kTerminate), 0);
  EXPECT_TRUE(OnLoop([] {
    const auto thread = test::Fake().thread.lock();
    return thread && thread->terminated;
  }));

  // The thread has ended and been freed; the CRM has not confirmed it yet.
  OnLoop([] {
    test::Fake().running.reset();
    test::Fake().calls.clear();
    return 0;
  });
  EXPECT_EQ(Send(msg::kTerminate), 0);
  EXPECT_THAT(Calls(), IsEmpty());
  const auto memo = Memo();
  EXPECT_EQ(std::count(memo.begin(), memo.end(), "TERMINATE"), 3);
}

TEST_F(ControlWindowTest, CloseIsRefusedUntilTheEndOfTheRunIsConfirmed) {
  CreateConfigured(true);
  EXPECT_EQ(Start(), 77);
  ClearCalls();

  EXPECT_EQ(Send(msg::kClose), 0);
  EXPECT_THAT(Calls(), ElementsAre("SaveRunFinished", "UsunBlokade 77"));
  EXPECT_FALSE(OnLoop([this] { return form_->Closed(); }));
  EXPECT_FALSE(loop_.WaitEnded(std::chrono::milliseconds(100)));

  EXPECT_EQ(Send(msg::kTerminated), 0);
  EXPECT_EQ(Send(msg::kClose), 0);
  EXPECT_EQ(loop_.WaitEnded(kWait), 0);
  EXPECT_THAT(Calls(), ElementsAre("SaveRunFinished", "UsunBlokade 77", "SaveRunFinished", "UsunBlokade 77",
                                   "CloseTargetConnection"));
  EXPECT_EQ(platform::FindWindow(form_->Caption()), 0);
  const auto memo = Memo();
  EXPECT_THAT(std::vector<std::string>(memo.end() - 3, memo.end()), ElementsAre("CLOSE", "TERMINATED", "CLOSE"));
}

TEST_F(ControlWindowTest, CloseIgnoresDatabaseErrors) {
  test::Fake().save_finished_error = "no connection";
  test::Fake().usun_error = "no connection";
  Create();
  EXPECT_EQ(Send(msg::kClose), 0);
  EXPECT_EQ(loop_.WaitEnded(kWait), 0);
  EXPECT_THAT(Calls(), ElementsAre("SaveRunFinished", "UsunBlokade 0", "CloseTargetConnection"));
}

TEST_F(ControlWindowTest, NoTraceOutsideDebugMode) {
  CreateConfigured();
  Send(msg::kBranches, 1);
  Start();
  Send(msg::kTerminate);
  EXPECT_THAT(Memo(), IsEmpty());
}

}  // namespace
}  // namespace zv
