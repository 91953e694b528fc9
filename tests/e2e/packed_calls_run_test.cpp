// Whole runs with every phase, the import procedures called once per
// statement and several per statement: the CRM's data, the run log and what
// the CRM hears are the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/import_run_fixture.h"

namespace zv::test {
namespace {

// The tables the phases write, with the columns the server's clock fills left out.
const std::vector<std::string> kWrittenTables = {"TOWARY",    "KONTRAHENT", "KONTAKTY",  "IMPEKSP", "FAKHEAD",
                                                 "FAKDETAIL", "FAKWPLATY",  "MAGHEAD",   "MAGDETAIL", "SLOWNIK"};

std::vector<TestDatabase::Row> Contents(const TestDatabase& db, const std::string& table) {
  std::string columns;
  for (const std::string& column :
       db.Column("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '" + table +
                 "' AND RDB$FIELD_NAME NOT IN ('DATAWPISU', 'DATAMODYFIKACJI') ORDER BY RDB$FIELD_POSITION"))
    columns += (columns.empty() ? "" : ", ") + column;
  return db.Rows("SELECT " + columns + " FROM " + table + " ORDER BY 1, 2, 3");
}

// Equal lists, or the first place where they part.
void ExpectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                     const std::string& what) {
  const std::size_t common = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (actual[i] == expected[i]) continue;
    ADD_FAILURE() << what << " part at line " << i << ":\n  " << actual[i] << "\ninstead of\n  " << expected[i];
    return;
  }
  EXPECT_EQ(actual.size(), expected.size()) << what;
}

class PackedCallsRun : public ImportRunTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::vector<std::string> Reports() const {
    return WithoutRates(Events({"status", "phase", "rejection", "error", "end"}), "status: ");
  }
};

TEST_P(PackedCallsRun, LeavesWhatOneCallPerStatementLeaves) {
  Configure(true, import_bit::kGoods | import_bit::kContractors | import_bit::kContacts | import_bit::kInvoices |
                      import_bit::kWarehouse | import_bit::kArchiveGoods);
  ASSERT_EQ(Run({}, {{"ZEVAZAV_CALLS_PER_PACK", "1"}}), 0) << Output();
  const std::vector<std::string> reports = Reports();
  const std::vector<std::string> log = WithoutRates(FinalLogLines(LogDir()));

  // The same configuration on a CRM database of its own, whose run logs go
  // where the first run's went.
  for (const auto& file : std::filesystem::directory_iterator(LogDir())) std::filesystem::remove(file.path());
  CrmDatabase packed;
  WriteConfiguration(packed, LogDir());
  ASSERT_EQ(RunOn(packed, {}, {{"ZEVAZAV_CALLS_PER_PACK", GetParam()}}), 0) << Output();

  ExpectSameLines(Reports(), reports, "reports");
  ExpectSameLines(WithoutRates(FinalLogLines(LogDir())), log, "run log");
  for (const std::string& table : kWrittenTables) EXPECT_EQ(Contents(packed, table), Contents(db_, table)) << table;
}

INSTANTIATE_TEST_SUITE_P(CallsPerPack, PackedCallsRun, ::testing::Values("3", "32"));

}  // namespace
}  // namespace zv::test
