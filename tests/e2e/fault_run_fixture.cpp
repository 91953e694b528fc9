/*
 * Implements the fault fixture: Start launches zevazav and sends it the configure and start
 * messages, and every message that reaches the reply window passes through Act. Act fires the
 * triggers that AtStatusLine and AfterStatusLine registered, while the sender still waits for its
 * answer. The report accessors read what the recorder has kept. Contents and UndisturbedContents
 * turn two CRM databases into sorted, masked row texts, so the test's database can be compared
 * with one from an undisturbed run on a fresh database built from the same CrmRows scripts.
 */
#include "tests/e2e/fault_run_fixture.h"

#include <algorithm>
#include <chrono>

#include "platform/control_messages.h"
#include "target/query.h"
#include "tests/support/wait_until.h"

namespace zv::test {
namespace {

// Generous, for sanitizer builds on a busy machine.
constexpr auto kPatience = std::chrono::seconds(120);
// A time stamp this close to the test's runs was written by one of them.
constexpr TDateTime kRunTimeSlack = 5.0 / (24 * 60);

std::string Joined(const std::vector<std::string>& values) {
  std::string text;
  // An empty vector gives an empty text, and one value gives the value alone.
  for (const auto& value : values) text += (text.empty() ? "" : " | ") + value;
  return text;
}

std::string WithoutDirectory(std::string text, const std::string& dir) {
  // Each search resumes where the replacement begins.
  for (auto at = text.find(dir); at != std::string::npos; at = text.find(dir, at))
    text.replace(at, dir.size(), "<logi>");
  return text;
}

}  // namespace

// started_ is the earliest time Contents treats as written by this test's runs, so it is taken
// before any run starts.
FaultRunTest::FaultRunTest() : started_(Now()) {
  crm_.OnEach([this](const ReplyRecorder::Received& message) { Act(message); });
}

FaultRunTest::~FaultRunTest() {
  // The reply window's actions use this object: no report may reach them now.
  importer_.reset();
  // Cleared only after the importer is gone, so no message arriving during the reset reaches Act
  // on a half-destroyed object.
  crm_.OnEach(nullptr);
}

void FaultRunTest::CrmRows(const std::string& script) {
  // Each script ends with a "^" line, so the accumulated text can be replayed as one script on the
  // reference database.
  crm_rows_ += script + "\n^\n";
  Sql(script);
}

platform::LResult FaultRunTest::Start(int session, const std::map<std::string, std::string>& environment) {
  const std::string id = UniqueId("fault");
  importer_ = LaunchImporter(id, environment);
  control_ = WaitForWindow(std::string(ZEVAZAV_BIN) + "#" + id, std::chrono::seconds(30));
  // The messages are still sent when no window was found, so the start's answer shows the failure
  // as well.
  EXPECT_NE(control_, 0) << importer_->Stderr();
  platform::SendMessage(control_, msg::kConfigure, session, kConfigurationKey);
  return platform::SendMessage(control_, msg::kStart, 0, crm_.Handle());
}

void FaultRunTest::AtStatusLine(const std::string& prefix, int occurrence, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  triggers_.push_back({prefix, occurrence, false, std::move(action)});
}

void FaultRunTest::AfterStatusLine(const std::string& prefix, int occurrence, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  triggers_.push_back({prefix, occurrence, true, std::move(action)});
}

void FaultRunTest::Act(const ReplyRecorder::Received& message) {
  // Only status lines with text count toward occurrences.
  if (message.id != msg::kStatusLine || !message.text) return;
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    for (Trigger& trigger : triggers_) {
      if (trigger.done) continue;
      // With AfterStatusLine("X", 1), the first line starting with "X" sets seen to 1 and arms the
      // trigger. The next status line, whatever its text, then fires it.
      if (!trigger.armed) {
        if (!message.text->starts_with(trigger.prefix) || ++trigger.seen != trigger.occurrence) continue;
        if (trigger.at_next_line) {
          trigger.armed = true;
          continue;
        }
      }
      trigger.done = true;
      action = trigger.action;
      // At most one action runs per status line: the first trigger in registration order that
      // fires.
      break;
    }
  }
  // The action runs outside the lock, so it may block or register triggers itself without
  // deadlock.
  if (action) action();
}

platform::LResult FaultRunTest::RequestStop() { return platform::SendMessage(control_, msg::kTerminate, 0, 0); }

std::optional<std::int64_t> FaultRunTest::WaitEndReport() {
  std::optional<std::int64_t> end;
  WaitUntil(
      [&] {
        for (const auto& m : crm_.Messages())
          if (m.id == msg::kEndOfRun) end = m.wparam;
        return end.has_value();
      },
      kPatience);
  return end;
}

std::optional<int> FaultRunTest::Close() {
  EXPECT_EQ(platform::SendMessage(control_, msg::kTerminated, 0, 0), 0);
  EXPECT_EQ(platform::SendMessage(control_, msg::kClose, 0, 0), 0);
  const auto code = importer_->WaitExit(kPatience);
  if (!code) ADD_FAILURE() << "zevazav did not end after the close: " << importer_->Stderr();
  return code;
}

std::vector<std::string> FaultRunTest::StatusLines() { return Masked(crm_.Texts(msg::kStatusLine)); }

std::vector<std::string> FaultRunTest::ErrorTexts() { return crm_.Texts(msg::kErrorText); }

std::vector<std::int64_t> FaultRunTest::PhaseCodes() {
  std::vector<std::int64_t> codes;
  for (const auto& m : crm_.Messages())
    if (m.id == msg::kPhase) codes.push_back(m.wparam);
  return codes;
}

bool FaultRunTest::SnapshotKept() { return std::filesystem::exists(LogDir() / "FPPCS_PRACUJE.log"); }

std::vector<std::string> FaultRunTest::Contents(const TestDatabase& db) const {
  // Taken before reading, so the masking window ends no earlier than the latest time stamp written
  // by this test's runs.
  const TDateTime until = Now();
  std::vector<std::string> rows;
  const auto tables = db.Column(
      "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
      "AND RDB$VIEW_BLR IS NULL AND RDB$RELATION_NAME NOT STARTING WITH 'TEST_' ORDER BY 1");
  for (const std::string& table : tables) {
    std::vector<std::string> table_rows;
    db.ForEachRow("SELECT * FROM " + table, [&](const fb::Query& query) {
      std::vector<std::string> values;
      for (std::size_t i = 0; i < query.FieldCount(); ++i) {
        const fb::Value value = query.Field(i);
        std::string text = value.AsString();
        const std::string shape = DigitShape(text);
        // Only dates shaped like "01.02.2024" or "01.02.2024 10:00:00" that fall inside the runs'
        // window are masked. Fixed dates stored in the rows stay, so they are still compared.
        if ((shape == "99.99.9999 99:99:99" || shape == "99.99.9999") &&
            value.AsDateTime() > started_ - kRunTimeSlack && value.AsDateTime() < until + kRunTimeSlack)
          text = "<czas>";
        // Both log directories become "<logi>", so the test's rows and the reference rows agree.
        text = WithoutDirectory(WithoutDirectory(text, LogDir().string()), reference_logs_.Path().string());
        values.push_back(text);
      }
      table_rows.push_back(table + ": " + Joined(values));
    });
    // Rows are sorted within each table, and the tables come in name order, so insertion order has
    // no effect.
    std::sort(table_rows.begin(), table_rows.end());
    rows.insert(rows.end(), table_rows.begin(), table_rows.end());
  }
  return rows;
}

std::vector<std::string> FaultRunTest::UndisturbedContents() {
  CrmDatabase reference;
  if (!crm_rows_.empty()) ExecuteScript(reference.Name(), crm_rows_);
  WriteConfiguration(reference, reference_logs_.Path());
  // The reference run uses crmctl, so the reference log directory keeps its snapshots apart from
  // the test's own.
  EXPECT_EQ(RunOn(reference), 0) << Output();
  return Contents(reference);
}

}  // namespace zv::test
