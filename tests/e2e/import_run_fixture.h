#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/channel.h"
#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/firebird_database.h"
#include "tests/support/standin_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_shape.h"
#include "tests/support/unique_id.h"
#include "tests/support/wait_until.h"

// Whole import runs as the CRM drives them: crmctl launches zevazav against a
// fresh CRM database on the private Firebird server and a SQL Server stand-in
// serving a generated FPP CS dataset.
namespace zv::test {

// One line of crmctl's output: "word: text"; a text's further lines (printed
// as "word+ line") are joined to it with CR LF.
struct CrmEvent {
  std::string word;
  std::string text;
};
std::vector<CrmEvent> ParseCrmctlOutput(const std::string& output);

// Bits of KONFIMPORT.OPCJEIMPORTU, one per kind of data.
namespace import_bit {
inline constexpr std::int32_t kGoods = 1 << 1;
inline constexpr std::int32_t kContractors = 1 << 2;
inline constexpr std::int32_t kContacts = 1 << 3;
inline constexpr std::int32_t kInvoices = 1 << 4;
inline constexpr std::int32_t kWarehouse = 1 << 21;
inline constexpr std::int32_t kArchiveGoods = 1 << 25;
}  // namespace import_bit

// The KONFIMPORT row of a run, as far as the tests vary it.
struct RunConfiguration {
  bool detailed_log = false;
  std::int32_t import_options = 0;         // OPCJEIMPORTU
  std::optional<std::string> last_import;  // DATAOSTATNIEGO, "yyyy-mm-dd hh:nn:ss"
};

class ImportRunTest : public ::testing::Test {
 protected:
  static constexpr int kConfigurationKey = 1;
  static constexpr int kAnalysedDays = -3;  // OKRESANALIZY

  ImportRunTest();

  std::filesystem::path LogDir() const { return dir_.Path() / "logi"; }
  // The working directory of crmctl and the importer.
  std::filesystem::path WorkDir() const { return dir_.Path() / "work"; }
  // A directory of the test's own for anything else.
  std::filesystem::path OwnDir() const { return dir_.Path() / "own"; }
  // Drops a table from the source dataset; before Configure.
  void DropSourceTable(const std::string& table) { source_changes_ += "DROP TABLE " + table + ";\n"; }
  // The dataset the source is generated from (the small one by default); before Configure.
  void UseSourceDataset(const dataset::DatasetOptions& options) { source_options_ = options; }
  // The first column of every row of a query on the source dataset, as texts;
  // after Configure.
  std::vector<std::string> SourceColumn(const std::string& sql);
  // Changes the source dataset (SQLite statements): before Configure, made
  // with it; after, on the served file, the stand-in restarted (its address
  // changes, so the configuration row is written again before the next run).
  void SourceSql(const std::string& sql);
  // Starts the stand-in and writes the configuration row.
  void Configure(bool detailed_log, std::int32_t import_options = 0,
                 std::optional<std::string> last_import = std::nullopt);
  // The configuration row, with this log directory, in a CRM database; after Configure.
  void WriteConfiguration(const TestDatabase& db, const std::filesystem::path& log_dir) const;
  void Sql(const std::string& script) { ExecuteScript(db_.Name(), script); }
  // The stand-in serving the source; after Configure.
  StandinServer& Source() { return *source_; }

  // Runs crmctl to its end with these options added and these environment
  // variables set for it and the importer; its exit code. The run is then
  // read through the functions below.
  int Run(const std::vector<std::string>& options = {}, const std::map<std::string, std::string>& environment = {});
  // The same on another CRM database, configured by WriteConfiguration.
  int RunOn(const TestDatabase& db, const std::vector<std::string>& options = {},
            const std::map<std::string, std::string>& environment = {});
  // crmctl started on the fixture's CRM database and left running; Finish
  // waits for its end and reads its output as Run does.
  std::unique_ptr<ChildProgram> StartCrmctl(const std::vector<std::string>& options = {});
  int Finish(ChildProgram& crmctl);
  // Starts zevazav on the CRM database as the CRM would, without crmctl, with
  // these settings added to its environment.
  std::unique_ptr<ChildProgram> LaunchImporter(const std::string& id,
                                               const std::map<std::string, std::string>& environment = {});
  const std::string& Output() const { return output_; }
  // What crmctl and the importer wrote to stderr.
  const std::string& Diagnostics() const { return diagnostics_; }
  // The texts of the events with this word, in order.
  std::vector<std::string> Texts(const std::string& word) const;
  // "word: text" of the events with one of these words, in order; texts
  // masked as by Masked, and a phase only with its code ("phase: 502").
  std::vector<std::string> Events(const std::vector<std::string>& words) const;

  // The run-log lines the configuration gives before the connection test's
  // result, and the settings block after it.
  std::vector<std::string> Header() const;
  std::vector<std::string> Settings() const;

  RunConfiguration configuration_;
  // OKRESANALIZY of the configuration rows written from now on.
  std::int32_t analysed_period_ = kAnalysedDays;
  CrmDatabase db_;
  // The program crmctl launches; the source login's password (HASLO, and the
  // stand-in's), by default with letters that must reach the stand-in
  // unchanged through the connection string. Both set before Configure.
  std::string importer_ = ZEVAZAV_BIN;
  std::string source_password_ = "Hasło.źródła";

 private:
  PrivateChannel channel_;
  TempDir dir_;
  std::string source_changes_;
  std::optional<dataset::DatasetOptions> source_options_;
  std::unique_ptr<StandinServer> source_;
  std::string output_;
  std::string diagnostics_;
  std::vector<CrmEvent> events_;
};

// The parts one after another.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts);

// Status lines that end a phase or a run: the snapshot after a phase (the run
// time so far and an empty line), the end of an interrupted run, of a
// completed one.
inline const std::vector<std::string> kSnapshot = {"Czas pracy importu: <czas>", ""};
inline const std::vector<std::string> kInterrupted = {"", "IMPORT PRZERWANY!", ""};
inline const std::vector<std::string> kCompleted = {"", "After: 0 ", "Cały import zakończony pomyślnie!", ""};

// Status lines as the CRM receives them: an empty line travels as " ".
std::vector<std::string> AsSent(std::vector<std::string> lines);

// The lines with their time stamps and run times checked and replaced by
// "<czas>", and the lines of a step's milliseconds as MaskedElapsedLine
// shows them, so that a run compares with its expected lines.
std::string MaskedLine(const std::string& line);
std::vector<std::string> Masked(std::vector<std::string> lines);

// Rate lines ("    1234 dokumentów/s", after `prefix`) checked for their
// shape and left out: whether a stage writes one depends on the clock.
std::vector<std::string> WithoutRates(const std::vector<std::string>& lines, const std::string& prefix = "");

// The counters of a goods page or of the whole phase.
struct GoodsCounts {
  int added = 0;
  int unchanged = 0;
  int rejected = 0;
  int updated = 0;
};
// The status lines of a goods phase (rates left out, elapsed times masked):
// one entry per page with its rows and counters, then the totals.
std::vector<std::string> GoodsPhaseLines(const std::vector<std::pair<int, GoodsCounts>>& pages,
                                         const GoodsCounts& totals);

// The name of the final run log: FPPCS_yyyy-mm-dd_hh.nn.log
bool IsFinalLogName(const std::string& name);

// The newest final run log in `dir`, masked (a test of two runs may leave
// one of each when they fall in different minutes).
std::vector<std::string> FinalLogLines(const std::filesystem::path& dir);

}  // namespace zv::test
