// Day numbers far outside the calendar at the source. The server itself turns
// a day number into a date; one beyond its datetime range (1753-01-01 ..
// 9999-12-31) fails the whole statement with an arithmetic overflow, which
// ends the phase that asked and the run with the server's own message. A date
// inside the range, however odd, is imported as it is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/datetime.h"
#include "target/query.h"
#include "tests/stages/source_rows.h"
#include "tests/support/analysed_period.h"
#include "tests/support/stage_run.h"

namespace zv {
namespace {

using test::Columns;
using test::Day;
using test::DocumentLine;
using test::Insert;
using test::With;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr int kSalesDocument = 500;
constexpr int kWarehouseDocument = 600;

// Where a date column is read: the rows that hold `day_number` in it, the
// phases that read them, and the title of the stage that reads the column.
struct DateColumn {
  std::string name;
  std::function<std::string(int day_number)> rows;
  std::function<void(TOpcjeGImp&)> enable;
  std::string stage_title;
};

std::vector<DateColumn> DateColumns() {
  const std::string sales = test::KnownParties() + Insert("TRANHEAD", test::SalesHeader(kSalesDocument));
  const std::string warehouse = test::KnownParties() + Insert("TRANHEAD", test::WarehouseHeader(kWarehouseDocument));
  const int in_period = Day(2024, 1, 5);
  return {
      {"InvoiceDate",
       [](int day) {
         return test::KnownParties() + Insert("TRANHEAD", test::SalesHeader(kSalesDocument)) +
                Insert("TRANHEAD", With(test::SalesHeader(501), {{"H_DATA", std::to_string(day)}}));
       },
       test::ConfigureTradeRun, "Import nagłówków faktur..."},
      {"InvoicePaymentTerm",
       [](int day) {
         return test::KnownParties() + Insert("TRANHEAD", test::SalesHeader(kSalesDocument)) +
                Insert("TRANHEAD", With(test::SalesHeader(501), {{"H_TERMIN", std::to_string(day)}}));
       },
       test::ConfigureTradeRun, "Import nagłówków faktur..."},
      {"InvoiceItemDate",
       [sales, in_period](int day) {
         return sales + Insert("TRANELEM", DocumentLine(kSalesDocument, 1, 1, in_period)) +
                Insert("TRANELEM", DocumentLine(kSalesDocument, 2, 1, day));
       },
       test::ConfigureTradeRun, "Import elementów faktur..."},
      {"InvoicePaymentDate",
       [sales, in_period](int day) {
         return sales + Insert("TRANELEM", DocumentLine(kSalesDocument, -101, 1, in_period)) +
                Insert("TRANELEM", DocumentLine(kSalesDocument, -102, 1, day));
       },
       test::ConfigureTradeRun, "Import zapisów księgowych do faktur..."},
      {"WarehouseDocumentDate",
       [warehouse](int day) {
         return warehouse + Insert("TRANHEAD", With(test::WarehouseHeader(601), {{"H_DATA", std::to_string(day)}}));
       },
       test::ConfigureWarehouseRun, "Import nagłówków dokumentów magazynowych..."},
      {"WarehouseItemDate",
       [warehouse](int day) {
         return warehouse + Insert("TRANELEM", DocumentLine(kWarehouseDocument, 1, 5, test::DaysAgo(1))) +
                Insert("TRANELEM", DocumentLine(kWarehouseDocument, 2, 5, day));
       },
       // The removal of deleted items reads the items first.
       test::ConfigureWarehouseRun, "Analiza usuniętych pozycji dokumentów magazynowych ..."},
  };
}

// Day numbers whose date SQL Server's datetime cannot hold.
struct FarDayNumber {
  const char* name;
  int day_number;
};
constexpr FarDayNumber kFarDayNumbers[] = {
    {"JustBefore1753", -17528}, {"JustAfter9999", 2994627}, {"MinusMillion", -1000000},
    {"HighestInt", INT_MAX},    {"LowestInt", INT_MIN},
};

struct FarCase {
  DateColumn column;
  FarDayNumber day;
};

// Every column once and every day number at least once: the importer meets
// the same failed statement whichever number it was (the stand-in's own tests
// go through them all for each), and a whole run costs seconds.
std::vector<FarCase> FarCases() {
  std::vector<FarCase> cases;
  const std::vector<DateColumn> columns = DateColumns();
  const std::size_t n = std::max(columns.size(), std::size(kFarDayNumbers));
  for (std::size_t i = 0; i < n; ++i)
    cases.push_back({columns[i % columns.size()], kFarDayNumbers[i % std::size(kFarDayNumbers)]});
  return cases;
}

std::ostream& operator<<(std::ostream& os, const FarCase& c) { return os << c.column.name << " " << c.day.day_number; }

class FarDayNumbers : public ::testing::TestWithParam<FarCase> {};

TEST_P(FarDayNumbers, EndTheRunWithTheServersOverflowError) {
  const FarCase& c = GetParam();
  test::StageRun run(c.column.rows(c.day.day_number));
  run.CrmSql(test::kRetailContractorSql);
  c.column.enable(run.Options());
  run.Run();

  const std::vector<std::string> errors = run.Errors();
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_THAT(errors[0], AllOf(HasSubstr("8115"), HasSubstr("Arithmetic overflow error converting expression")));
  EXPECT_EQ(run.EndReport(), 1);
  // The stage that read the column was the last to start.
  const std::vector<std::string> lines = run.StatusLines();
  const auto title = std::find(lines.begin(), lines.end(), c.column.stage_title);
  ASSERT_NE(title, lines.end());
  EXPECT_THAT(std::vector<std::string>(title + 1, lines.end()), Not(Contains(HasSubstr("Import "))));
}

INSTANTIATE_TEST_SUITE_P(DateColumns, FarDayNumbers, ::testing::ValuesIn(FarCases()), [](const auto& param_info) {
  return param_info.param.column.name + "_" + param_info.param.day.name;
});

// Dates inside the range that a user hardly means, at its ends and at the
// source's own day 0 and before it.
struct OddDate {
  int day_number;
  const char* date;
};
constexpr OddDate kOddDates[] = {
    {-17527, "1753-01-01"},
    {0, "1800-12-28"},
    {-1, "1800-12-27"},
    {2994626, "9999-12-31"},
};

// Every date of a column of the CRM database, as "yyyy-mm-dd".
std::vector<std::string> CrmDates(const test::StageRun& run, const std::string& table, const std::string& column) {
  std::vector<std::string> dates;
  run.Crm().ForEachRow("SELECT " + column + " FROM " + table, [&dates](const fb::Query& row) {
    dates.push_back(FormatDateTime("yyyy-mm-dd", row.Field(std::size_t{0}).AsDateTime()));
  });
  return dates;
}

// The analysed period reaches back to the earliest of them, so that every
// document is read; the removal of invoices compares only the months that
// hold one, not the eight thousand years between them.
TEST(OddDates, TradeDocumentsAreImportedWithTheirDates) {
  std::string source = test::KnownParties();
  for (std::size_t i = 0; i < std::size(kOddDates); ++i) {
    const int id = 510 + static_cast<int>(i);
    const std::string day = std::to_string(kOddDates[i].day_number);
    source += Insert("TRANHEAD", With(test::SalesHeader(id), {{"H_DATA", day}, {"H_TERMIN", day}})) +
              Insert("TRANELEM", DocumentLine(id, 1, 1, kOddDates[i].day_number)) +
              Insert("TRANELEM", DocumentLine(id, -101, 1, kOddDates[i].day_number));
  }
  test::StageRun run(source);
  run.CrmSql(test::kRetailContractorSql);
  test::ConfigureTradeRun(run.Options());
  run.Options().OkresAnalizy = test::MonthsBackTo(1753, 1);
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_EQ(run.EndReport(), 0);
  std::vector<std::string> expected;
  for (const OddDate& d : kOddDates) expected.push_back(d.date);
  EXPECT_THAT(CrmDates(run, "FAKHEAD", "DATADOKUMENTU"), ::testing::UnorderedElementsAreArray(expected));
  EXPECT_THAT(CrmDates(run, "FAKHEAD", "TERMINZAPLATY"), ::testing::UnorderedElementsAreArray(expected));
  EXPECT_THAT(CrmDates(run, "FAKWPLATY", "DATAWPLATY"), ::testing::UnorderedElementsAreArray(expected));
  EXPECT_EQ(run.Crm().Integer("SELECT COUNT(*) FROM FAKDETAIL"), static_cast<std::int64_t>(std::size(kOddDates)));
  std::vector<std::string> compared;
  for (const std::string& line : run.LogLines())
    if (line.starts_with("Rekordów do analizy za ")) compared.push_back(line);
  EXPECT_THAT(compared, ElementsAre("Rekordów do analizy za 1753.01: 1", "Rekordów do analizy za 1800.12: 2",
                                    "Rekordów do analizy za 9999.12: 1"));
}

TEST(OddDates, WarehouseDocumentsAreImportedWithTheirDates) {
  std::string source = test::KnownParties();
  for (std::size_t i = 0; i < std::size(kOddDates); ++i) {
    const int id = 610 + static_cast<int>(i);
    source +=
        Insert("TRANHEAD", With(test::WarehouseHeader(id), {{"H_DATA", std::to_string(kOddDates[i].day_number)}})) +
        Insert("TRANELEM", DocumentLine(id, 1, 5, kOddDates[i].day_number));
  }
  test::StageRun run(source);
  test::ConfigureWarehouseRun(run.Options());
  run.Options().OkresAnalizy = -static_cast<int>(Today() - EncodeDate(1753, 1, 1));
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_EQ(run.EndReport(), 0);
  std::vector<std::string> expected;
  for (const OddDate& d : kOddDates) expected.push_back(d.date);
  EXPECT_THAT(CrmDates(run, "MAGHEAD", "DATA"), ::testing::UnorderedElementsAreArray(expected));
  EXPECT_EQ(run.Crm().Integer("SELECT COUNT(*) FROM MAGDETAIL"), static_cast<std::int64_t>(std::size(kOddDates)));
}

}  // namespace
}  // namespace zv
