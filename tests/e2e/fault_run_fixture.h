#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/control_channel.h"
#include "platform/datetime.h"
#include "tests/e2e/import_run_fixture.h"
#include "tests/support/reply_recorder.h"

// Import runs with a fault put in at a chosen point, seen as the CRM sees
// them. The test plays the CRM itself: it starts zevazav on the fixture's CRM
// database, drives it over the control channel and takes its reports in a
// reply window of its own, which acts at a chosen status line while the
// importer waits for the line's answer (kill a server, take the log directory
// away, ask the run to stop). Afterwards the CRM database is compared with
// the one an undisturbed run leaves.
namespace zv::test {

class FaultRunTest : public ImportRunTest {
 protected:
  FaultRunTest();
  ~FaultRunTest() override;

  // Rows the test puts into the CRM database (statements for ExecuteScript),
  // now into the fixture's database and later into the reference database
  // of UndisturbedContents.
  void CrmRows(const std::string& script);

  // Launches zevazav on the CRM database with these settings added to its
  // environment, sends it the configuration (0x402 for `session`) and the
  // start (0x403) naming the test's reply window; the start's answer.
  platform::LResult Start(int session = 1, const std::map<std::string, std::string>& environment = {});
  // Runs `action` once, at the `occurrence`-th status line (1: the first)
  // that begins with `prefix`, while the importer waits for its answer. Set
  // before the start.
  void AtStatusLine(const std::string& prefix, int occurrence, std::function<void()> action);
  // The same at the status line that follows that one.
  void AfterStatusLine(const std::string& prefix, int occurrence, std::function<void()> action);
  // Sends the stop request 0x404; its answer.
  platform::LResult RequestStop();
  // The end report's wParam; none when it does not come in time.
  std::optional<std::int64_t> WaitEndReport();
  // What the CRM does after the end report: 0x405, 0x406; the exit code of
  // the process, none when it does not end in time.
  std::optional<int> Close();

  // The reports of the run: status lines as sent (masked as Masked does),
  // error texts, phase codes.
  std::vector<std::string> StatusLines();
  std::vector<std::string> ErrorTexts();
  std::vector<std::int64_t> PhaseCodes();
  // Whether the snapshot of an interrupted run stayed in the log directory.
  bool SnapshotKept();

  // Every row of the CRM database that a run may touch, one text per row
  // ("TABLE: value | value ..."), sorted, with times of this test's runs and
  // the log directory masked; the test's own tables and hook calls left out.
  std::vector<std::string> Contents(const TestDatabase& db) const;
  std::vector<std::string> Contents() const { return Contents(db_); }
  // The contents an undisturbed run leaves: a fresh CRM database with the
  // same rows (CrmRows) and configuration, one run of crmctl to its end.
  std::vector<std::string> UndisturbedContents();

  ReplyRecorder crm_;
  std::unique_ptr<ChildProgram> importer_;
  platform::WindowHandle control_ = 0;

 private:
  struct Trigger {
    std::string prefix;
    int occurrence;
    bool at_next_line;
    std::function<void()> action;
    int seen = 0;
    bool armed = false;  // acts at the next status line
    bool done = false;
  };
  void Act(const ReplyRecorder::Received& message);

  std::string crm_rows_;
  TempDir reference_logs_;
  TDateTime started_;
  std::mutex mutex_;
  std::vector<Trigger> triggers_;
};

}  // namespace zv::test
