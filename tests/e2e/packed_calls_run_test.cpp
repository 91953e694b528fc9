// Whole runs with every phase, the import procedures called once per
// statement and several per statement: the CRM's data, the run log and what
// the CRM hears are the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/datetime.h"
#include "tests/e2e/import_run_fixture.h"
#include "tests/support/analysed_period.h"

namespace zv::test {
namespace {

// The tables the phases write, with the columns the server's clock fills left out.
const std::vector<std::string> kWrittenTables = {"TOWARY",    "KONTRAHENT", "KONTAKTY", "IMPEKSP",   "FAKHEAD",
                                                 "FAKDETAIL", "FAKWPLATY",  "MAGHEAD",  "MAGDETAIL", "SLOWNIK"};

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

struct PackedCase {
  const char* name;
  const char* calls_per_pack;
  std::int32_t import_options;
  bool every_document = true;  // else only those of the last days: none
  bool failing_item = false;   // one invoice item's call fails, in the middle of its pack
  // The CRM has no default contractor: every retail sale is a header without
  // a call ("Brak kontrahenta") between the calls its phase holds back.
  bool without_default_contractor = false;
};

// The default contractor of the configuration, as every test database has it.
constexpr char kNoDefaultContractorSql[] = "DELETE FROM KONTRAHENT WHERE ID = 900";

void PrintTo(const PackedCase& c, std::ostream* os) { *os << c.name; }

constexpr std::int32_t kEveryPhase = import_bit::kGoods | import_bit::kContractors | import_bit::kContacts |
                                     import_bit::kInvoices | import_bit::kWarehouse | import_bit::kArchiveGoods;
// Without the goods and contractors phases the documents import each product
// and contractor on the spot, one call between the calls their phase holds back.
constexpr std::int32_t kDocumentsAlone = import_bit::kInvoices | import_bit::kWarehouse;

// The source counts days from 28.12.1800, the program from 30.12.1899.
constexpr int kSourceDayOffset = 36161;

class PackedCallsRun : public ImportRunTest, public ::testing::WithParamInterface<PackedCase> {
 protected:
  std::vector<std::string> Reports() const {
    return WithoutRates(Events({"status", "phase", "rejection", "error", "end"}), "status: ");
  }
};

TEST_P(PackedCallsRun, LeavesWhatOneCallPerStatementLeaves) {
  // Every document of the dataset: October 2023 to March 2024.
  if (GetParam().every_document) analysed_period_ = MonthsBackTo(2023, 10);
  Configure(true, GetParam().import_options);
  std::string failing_item;
  if (GetParam().failing_item) {
    // The key-map row of an item far into the documents cannot be written, so
    // the item's procedure fails.
    const int october_2023 = static_cast<int>(EncodeDate(2023, 10, 1)) + kSourceDayOffset;
    const std::string key =
        SourceColumn(
            fmt::format("SELECT E_ID || '_' || E_LP FROM TRANELEM JOIN TRANHEAD ON H_ID = E_ID "
                        "WHERE H_TYP IN (1, 2, 26) AND H_OTWARTA = 0 AND NOT (H_TYP = 1 AND IFNULL(H_X, '') = '#') "
                        "AND E_LP > 0 AND E_DATA >= {} ORDER BY E_ID, E_LP LIMIT 1 OFFSET 100",
                        october_2023))
            .at(0);
    failing_item =
        "CREATE EXCEPTION E_POZYCJA 'Pozycja nie do zapisu'\n^\n"
        "CREATE TRIGGER POZYCJA_NIE_DO_ZAPISU FOR IMPEKSP BEFORE INSERT AS BEGIN IF (NEW.IDOUT = '" +
        key + "') THEN EXCEPTION E_POZYCJA; END";
    Sql(failing_item);
  }
  if (GetParam().without_default_contractor) Sql(kNoDefaultContractorSql);
  // crmctl ends with 1 after a run that reported an error.
  const int exit_code = GetParam().failing_item ? 1 : 0;
  ASSERT_EQ(Run({}, {{"ZEVAZAV_CALLS_PER_PACK", "1"}}), exit_code) << Output() << Diagnostics();
  const std::vector<std::string> reports = Reports();
  const std::vector<std::string> log = WithoutRates(FinalLogLines(LogDir()));
  if (GetParam().failing_item) {
    EXPECT_THAT(Texts("error"), ::testing::Contains(::testing::HasSubstr("Pozycja nie do zapisu"))) << Output();
  } else {
    // Every procedure the run's phases call had rows to write.
    std::vector<std::string> kinds = {"KH ", "TW ", "FH ", "FD ", "FW ", "MH ", "DOD  "};
    if (!(GetParam().import_options & import_bit::kContractors)) kinds.erase(kinds.begin(), kinds.begin() + 2);
    if (!GetParam().every_document) kinds = {"KH ", "KO ", "TW "};
    if (GetParam().without_default_contractor) kinds.push_back("FH BRK ");
    for (const std::string& kind : kinds)
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(kind); }))
          << "no line starts with \"" << kind << '"';
  }

  // The same configuration on a CRM database of its own, whose run logs go
  // where the first run's went.
  for (const auto& file : std::filesystem::directory_iterator(LogDir())) std::filesystem::remove(file.path());
  CrmDatabase packed;
  WriteConfiguration(packed, LogDir());
  if (!failing_item.empty()) ExecuteScript(packed.Name(), failing_item);
  if (GetParam().without_default_contractor) ExecuteScript(packed.Name(), kNoDefaultContractorSql);
  ASSERT_EQ(RunOn(packed, {}, {{"ZEVAZAV_CALLS_PER_PACK", GetParam().calls_per_pack}}), exit_code) << Output();

  ExpectSameLines(Reports(), reports, "reports");
  ExpectSameLines(WithoutRates(FinalLogLines(LogDir())), log, "run log");
  for (const std::string& table : kWrittenTables) EXPECT_EQ(Contents(packed, table), Contents(db_, table)) << table;
}

INSTANTIATE_TEST_SUITE_P(
    CallsPerPack, PackedCallsRun,
    ::testing::Values(PackedCase{"every_phase_by_3", "3", kEveryPhase, false},
                      PackedCase{"every_phase_by_32", "32", kEveryPhase, false},
                      PackedCase{"every_document_by_3", "3", kEveryPhase},
                      PackedCase{"every_document_by_32", "32", kEveryPhase},
                      PackedCase{"documents_alone_by_3", "3", kDocumentsAlone},
                      PackedCase{"documents_alone_by_32", "32", kDocumentsAlone},
                      PackedCase{"failing_item_by_32", "32", kEveryPhase, true, true},
                      PackedCase{"without_default_contractor_by_32", "32", kEveryPhase, true, false, true}),
    [](const ::testing::TestParamInfo<PackedCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zv::test
