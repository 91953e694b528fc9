// The CRM's reply window goes away without the CRM closing the importer: the
// control window notices, stops a run still going, and once the run's end
// handler has saved the run log it confirms the end and closes as 0x405 and
// 0x406 would, so that the process ends by itself with its lock released.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/control_messages.h"
#include "target/data_module.h"
#include "tests/shell/control_window_fixture.h"
#include "tests/support/files.h"
#include "tests/support/hook_gate.h"
#include "tests/support/wait_until.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::ControlWindowRunTest;
using test::LockRow;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr char kRefusal[] = "Jest uruchomiony inny import. Proszę spróbować za chwilę.";
// OPCJEIMPORTU bit 25: the archiving of goods removed at the source.
constexpr int kArchiveGoods = 1 << 25;

// When the CRM's window goes.
enum class Moment {
  kDuringTheRun,
  kAfterTheEndReport,
  kAfterConfirmingTheEnd,
  kAfterARefusedStart,
  kAfterAFailedStart
};

struct CrmGoneCase {
  const char* name;
  Moment moment;
  // The last lines of the final run log; empty: no run log is written.
  std::vector<std::string> log_tail;
};

void PrintTo(const CrmGoneCase& c, std::ostream* os) { *os << c.name; }

class CrmGone : public test::ControlWindowRunTest, public ::testing::WithParamInterface<CrmGoneCase> {
 protected:
  // The final run log, the only file named by the minute.
  std::vector<std::string> FinalLog() {
    for (const auto& name : test::FileNames(LogDir()))
      if (name != "FPPCS_ODDZIAL#9_PRACUJE.log") return test::ReadCrLfLines(fs::path(LogDir()) / name);
    return {};
  }
  bool NoticedByTheWindow() {
    return test::WaitUntil([this] { return OnLoop([this] { return form_->CrmGone(); }); }, test::kWait);
  }
};

TEST_P(CrmGone, TheImporterFinishesOnItsOwn) {
  const Moment moment = GetParam().moment;
  InsertConfiguration(moment == Moment::kAfterAFailedStart ? LogDir() + "/brak" : LogDir());
  // Detailed logging, so that the end handler writes the final run log, and one phase.
  Sql("UPDATE KONFIMPORT SET OPCJE = 1, OPCJEIMPORTU = " + std::to_string(kArchiveGoods));
  const int other = moment == Moment::kAfterARefusedStart ? LockAsAnotherSession(44) : 0;
  std::unique_ptr<test::HookGate> gate;
  if (moment == Moment::kDuringTheRun) gate = std::make_unique<test::HookGate>(db_, "SP_ON_BEFORE_I");
  Create({"-tavrol", "-ID=g"}, true);
  Send(msg::kConfigure, kSession, kKey);
  const TDateTime czas_odczytu = OnLoop([this] { return form_->Opcje().CzasOdczytu; });

  auto crm = std::make_unique<test::ReplyRecorder>();
  const auto key = Send(msg::kStart, 0, crm->Handle());
  auto ended = [&crm] {
    for (const auto& m : crm->Messages())
      if (m.id == msg::kEndOfRun) return true;
    return false;
  };
  switch (moment) {
    case Moment::kDuringTheRun:
      ASSERT_GT(key, 0);
      // The settings block goes out right before the before-hook, where the run waits.
      ASSERT_TRUE(test::WaitUntil(
          [&crm] {
            const auto lines = crm->Texts(msg::kStatusLine);
            return std::any_of(lines.begin(), lines.end(),
                               [](const std::string& line) { return line.starts_with("- domyślny magazyn: "); });
          },
          test::kWait));
      break;
    case Moment::kAfterTheEndReport:
    case Moment::kAfterARefusedStart: ASSERT_TRUE(test::WaitUntil(ended, test::kWait)); break;
    case Moment::kAfterConfirmingTheEnd:
      ASSERT_TRUE(test::WaitUntil(ended, test::kWait));
      Send(msg::kTerminated);
      break;
    case Moment::kAfterAFailedStart: ASSERT_EQ(key, -1); break;
  }
  crm.reset();
  ASSERT_TRUE(NoticedByTheWindow());
  // A run held in its before-hook learns of the stop request once it goes on.
  if (gate) gate->Release();

  ASSERT_EQ(loop_.WaitEnded(test::kWait), 0);
  EXPECT_TRUE(form_->Closed());
  EXPECT_FALSE(form_->RunActive());
  EXPECT_EQ(platform::FindWindow(form_->Caption()), 0);
  EXPECT_FALSE(DM().DbConnected());
  const auto memo = form_->Memo();
  ASSERT_THAT(memo, Contains("REPLY WINDOW GONE"));
  EXPECT_EQ(memo.back(), "CLOSE");

  const auto row = Schedule();
  if (moment == Moment::kAfterARefusedStart) {
    // The other session's lock and the row's running mark are not this importer's.
    EXPECT_THAT(Locks(), ElementsAre(LockRow{other, 100, kKey, 44}));
    EXPECT_EQ(row.jest_uruchomiony, 1);
  } else {
    EXPECT_THAT(Locks(), IsEmpty());
    EXPECT_FALSE(row.jest_uruchomiony.has_value());
    ASSERT_TRUE(row.data_ostatniego.has_value());
    EXPECT_NEAR(*row.data_ostatniego, czas_odczytu, 1.0 / 86400);
  }

  const auto& tail = GetParam().log_tail;
  if (tail.empty()) {
    EXPECT_THAT(test::FileNames(LogDir()), IsEmpty());
    return;
  }
  const auto log = FinalLog();
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(std::vector(log.end() - static_cast<std::ptrdiff_t>(tail.size()), log.end()), tail);
  // Only a run that was stopped keeps its snapshot; this one was stopped before its first phase.
  EXPECT_THAT(test::FileNames(LogDir()), SizeIs(1));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CrmGone,
    ::testing::Values(
        CrmGoneCase{"DuringTheRun", Moment::kDuringTheRun, {"Before: 0 ", "", "IMPORT PRZERWANY!", ""}},
        CrmGoneCase{"AfterTheEndReport", Moment::kAfterTheEndReport, {"Cały import zakończony pomyślnie!", ""}},
        CrmGoneCase{"AfterConfirmingTheEnd", Moment::kAfterConfirmingTheEnd, {"Cały import zakończony pomyślnie!", ""}},
        CrmGoneCase{"AfterARefusedStart", Moment::kAfterARefusedStart, {kRefusal, "", "IMPORT PRZERWANY!", ""}},
        CrmGoneCase{"AfterAFailedStart", Moment::kAfterAFailedStart, {}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A live CRM meets the importer as before: it stays until told to close.
TEST_F(ControlWindowRunTest, ImporterWaitsForTheCloseWhileTheCrmLives) {
  CreateConfigured(true);
  ASSERT_GT(Start(), 0);
  ASSERT_EQ(WaitEndOfRun(), 0);
  Send(msg::kTerminated);
  EXPECT_FALSE(loop_.WaitEnded(std::chrono::milliseconds(300)));
  EXPECT_FALSE(OnLoop([this] { return form_->CrmGone(); }));
  EXPECT_THAT(Memo(), ::testing::Not(Contains("REPLY WINDOW GONE")));
  Send(msg::kClose);
  EXPECT_EQ(loop_.WaitEnded(test::kWait), 0);
}

// A start that names no existing window has nobody to watch: the importer
// runs and waits for the close as it always did.
TEST_F(ControlWindowRunTest, StartNamingNoWindowIsNotWatched) {
  InsertConfiguration(LogDir());
  Sql("UPDATE KONFIMPORT SET OPCJE = 1");
  Create({"-tavrol", "-ID=n"}, true);
  Send(msg::kConfigure, kSession, kKey);
  ASSERT_GT(Send(msg::kStart, 0, 0), 0);
  // No report reaches anyone; the final run log tells that the end handler ran.
  ASSERT_TRUE(test::WaitUntil([this] { return !test::FileNames(LogDir()).empty(); }, test::kWait));
  EXPECT_FALSE(loop_.WaitEnded(std::chrono::milliseconds(300)));
  EXPECT_FALSE(OnLoop([this] { return form_->CrmGone(); }));
  Send(msg::kTerminated);
  Send(msg::kClose);
  EXPECT_EQ(loop_.WaitEnded(test::kWait), 0);
  EXPECT_THAT(Locks(), IsEmpty());
}

}  // namespace
}  // namespace zv
