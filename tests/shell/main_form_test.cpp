// The control window on its own: what it does before a run needs anything
// behind it. The runs themselves are in main_form_run_test.cpp.
#include "shell/main_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/control_messages.h"
#include "platform/system.h"
#include "tests/shell/control_window_fixture.h"

namespace zv {
namespace {

using test::ControlWindowTest;
using ::testing::ElementsAre;

// The caption is the program path, then "#", then the -id value, split only at the first "=", so
// "A=B" stays whole. FindWindow shows the window is registered under that caption. Host, path and
// file keep their given text, trailing ":" and "/" included.
TEST_F(ControlWindowTest, CaptionAndTargetPathComeFromTheCommandLine) {
  Create({"-tavrol", "-id=A=B", "-DBHOST=serwer:", "-DBPATH=/dane/", "-DBFILE=crm.fdb"});
  const auto caption = platform::ProgramPath() + "#A=B";
  EXPECT_EQ(OnLoop([this] { return form_->Caption(); }), caption);
  EXPECT_EQ(platform::FindWindow(caption), handle_);
  const auto pieces = OnLoop([this] { return form_->TargetPath(); });
  EXPECT_EQ(pieces.host, "serwer:");
  EXPECT_EQ(pieces.path, "/dane/");
  EXPECT_EQ(pieces.file, "crm.fdb");
  // Right after creation no reply window is known, so ReplyWindow reads 0.
  EXPECT_EQ(OnLoop([this] { return form_->ReplyWindow(); }), 0);
}

// name becomes the test name's suffix. debug_marker is Create's second argument and is expected
// back from DebugMode.
struct VisibilityCase {
  const char* name;
  bool debug_marker;
  const char* show;  // nullptr: no -SHOW switch
  bool visible;
};

class VisibilityTest : public ControlWindowTest, public ::testing::WithParamInterface<VisibilityCase> {};

// The window shows only when the debug marker is set and -SHOW is exactly "1". A value of "yes", a
// missing switch or a missing marker all keep it hidden.
TEST_P(VisibilityTest, ShownOnlyInDebugModeWithShowOne) {
  std::vector<std::string> parameters = {"-tavrol", "-ID=v"};
  if (GetParam().show) parameters.push_back(std::string("-SHOW=") + GetParam().show);
  Create(parameters, GetParam().debug_marker);
  EXPECT_EQ(OnLoop([this] { return form_->Visible(); }), GetParam().visible);
  EXPECT_EQ(OnLoop([this] { return form_->DebugMode(); }), GetParam().debug_marker);
}

// Only the ShowWithDebugMarker row expects a visible window. Each name becomes a test name, so
// names must be unique identifiers.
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
  // A configure message leaves the idle timer running. Only the ini-file or branch message stops
  // it.
  Send(msg::kConfigure, 1, 1);
  EXPECT_TRUE(OnLoop([this] { return form_->IdleTimerRunning(); }));
  EXPECT_EQ(platform::SendMessageWithTextInLParam(handle_, msg::kIniFile, 1, "a.ini"), msg::kAcknowledged);
  EXPECT_FALSE(OnLoop([this] { return form_->IdleTimerRunning(); }));
}

// The branch message alone stops the timer, with no ini-file message before it.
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

// The name is kept byte for byte, with backslashes, a space and Polish letters. The memo gets
// "INIPLIK" and the name, whatever the wparam.
TEST_P(IniFileFlagTest, OnlyOneSetsTheFlag) {
  Create({"-tavrol", "-ID=i"}, true);
  const std::string file = "C:\\CRM\\import zażółć.ini";
  EXPECT_EQ(platform::SendMessageWithTextInLParam(handle_, msg::kIniFile, GetParam().wparam, file), msg::kAcknowledged);
  EXPECT_EQ(OnLoop([this] { return form_->IniFlag(); }), GetParam().flag);
  EXPECT_EQ(OnLoop([this] { return form_->IniFile(); }), file);
  EXPECT_THAT(Memo(), ElementsAre("INIPLIK", file));
}

class BranchFlagTest : public ControlWindowTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(BranchFlagTest, OnlyOneSetsTheFlag) {
  Create({"-tavrol", "-ID=b"}, true);
  EXPECT_EQ(Send(msg::kBranches, GetParam().wparam), msg::kAcknowledged);
  EXPECT_EQ(OnLoop([this] { return form_->OddzialyFlag(); }), GetParam().flag);
  // The memo records the resulting flag, not the raw wparam: a wparam of 2 logs "0".
  EXPECT_THAT(Memo(), ElementsAre("LPODDZIALU", GetParam().flag ? "1" : "0"));
}

// Only a wparam of 1 sets either flag; 2, 0 and -1 leave it false. Both suites share these rows.
const auto kFlagCases =
    ::testing::Values(FlagCase{1, true}, FlagCase{2, false}, FlagCase{0, false}, FlagCase{-1, false});
INSTANTIATE_TEST_SUITE_P(Flags, IniFileFlagTest, kFlagCases);
INSTANTIATE_TEST_SUITE_P(Flags, BranchFlagTest, kFlagCases);

// An lParam of 12345 carries no text, so the name stays empty. A wparam of 1 still sets the flag,
// and the message is still acknowledged.
TEST_F(ControlWindowTest, IniFileMessageWithoutTextLeavesTheNameEmpty) {
  Create();
  EXPECT_EQ(Send(msg::kIniFile, 1, 12345), msg::kAcknowledged);
  EXPECT_EQ(OnLoop([this] { return form_->IniFile(); }), "");
  EXPECT_TRUE(OnLoop([this] { return form_->IniFlag(); }));
}

// Send returns 0 and the loop ends with code 0 even though the finish could not be saved. The
// window is gone afterwards.
TEST_F(ControlWindowTest, CloseWithoutTargetModuleStillEndsTheProcess) {
  Create({"-tavrol", "-ID=z"}, true);
  EXPECT_EQ(Send(msg::kClose), 0);
  EXPECT_EQ(loop_.WaitEnded(test::kWait), 0);
  // The row cannot be marked finished without the module; that is traced, no more.
  EXPECT_THAT(Memo(), ElementsAre(::testing::StartsWith("TZEVAZAVMain.WmClose: SaveRunFinished: "), "CLOSE"));
  EXPECT_EQ(platform::FindWindow(form_->Caption()), 0);
}

// Each CR LF becomes one space, and the result is cut to 250 characters, not bytes.
TEST(ErrorTextForCrm, OneLineOfAtMost250Characters) {
  std::string long_tail;
  for (int i = 0; i < 300; ++i) long_tail += "ż";
  std::string expected = "Błąd logowania ";
  for (int i = 0; i < 250 - 15; ++i) expected += "ż";
  // "Błąd logowania " is 15 characters, so 235 of the 300 "ż" remain: 15 + 235 = 250.
  EXPECT_EQ(ErrorTextForCrm("Błąd\r\nlogowania " + long_tail), expected);
  // The Firebird client breaks its lines with LF alone.
  EXPECT_EQ(ErrorTextForCrm("a\r\n\r\nb\nc\rd"), "a  b c d");
  // Each LF in a multi-line database error becomes one space, giving a single line.
  EXPECT_EQ(ErrorTextForCrm("Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-KONFIMPORT"),
            "Dynamic SQL Error -SQL error code = -204 -Table unknown -KONFIMPORT");
}

}  // namespace
}  // namespace zv
