// KONFIMPORT rows a CRM should not write but may: nulls in every column, and
// analysed periods far beyond any calendar. The control window and the run
// give a clear error or a sound run, never a crash or a wrong date.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/control_messages.h"
#include "tests/shell/control_window_fixture.h"

namespace zv {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Every KONFIMPORT column but the key IDKONFIMPORT; InsertNullsBut nulls each one not named in its
// set.
const char* const kColumns[] = {
    "NAZWA",          "OPCJE",          "OPCJEIMPORTU",    "OPCJEAKTUALIZACJI", "WERSJAZRODLA",   "IDOPERATORA",
    "IDODDZIALU",     "OKRESANALIZY",   "KATALOG1",        "KATALOG2",          "NAZWASKROTKON",  "MAGAZYNDEF",
    "MAGAZYNWZORZEC", "FIRMA",          "SERWER",          "SCIEZKA",           "LOGIN",          "HASLO",
    "DATAOSTATNIEGO", "DATANASTEPNEGO", "INTERWALAUTOIMP", "DATAURUCHOMIENA",   "JESTURUCHOMIONY"};

class KonfImportBadRowTest : public test::ControlWindowRunTest {
 protected:
  // The fixture's row with every column but the key and `kept` set to null.
  void InsertNullsBut(const std::set<std::string>& kept) {
    // Starts from the fixture's full row, so only the chosen columns differ.
    InsertConfiguration(LogDir());
    std::string sql = "UPDATE KONFIMPORT SET ";
    // Empty before the first column and ", " after it, so the SET list has no leading comma; kept
    // = {NAZWA} gives "SET OPCJE = NULL, OPCJEIMPORTU = NULL, ...".
    const char* separator = "";
    for (const char* column : kColumns) {
      if (kept.count(column)) continue;
      sql += separator + std::string(column) + " = NULL";
      separator = ", ";
    }
    Sql(sql + " WHERE IDKONFIMPORT = " + std::to_string(kKey));
  }

  // Configure must report no error even with nulls; any failure is expected at the start, whose
  // reply is kept in result_.
  void ConfigureAndStart() {
    Create();
    EXPECT_EQ(Send(msg::kConfigure, kSession, kKey), 0);
    EXPECT_THAT(Errors(), IsEmpty()) << "a null is no error of the configuration";
    result_ = Start();
  }

  platform::LResult result_ = 0;
};

// With KATALOG1 null too, the start fails on the empty log directory and takes no lock.
TEST_F(KonfImportBadRowTest, EveryColumnNullIsAMissingLogDirectory) {
  InsertNullsBut({});
  ConfigureAndStart();
  EXPECT_EQ(result_, -1);
  EXPECT_THAT(Errors(), ElementsAre("Niepoprawna konfiguracja katalogu na log importu: "));
  EXPECT_THAT(Locks(), IsEmpty());
}

// With only a log directory, the start passes the directory check and fails in the source driver.
// It sends exactly one error, no status line, and takes no lock.
TEST_F(KonfImportBadRowTest, NullSourceIsTheDriversErrorBeforeAnyThread) {
  InsertNullsBut({"KATALOG1"});
  ConfigureAndStart();
  EXPECT_EQ(result_, -1);
  ASSERT_THAT(Errors(), SizeIs(1));
  EXPECT_THAT(Errors()[0], Not(IsEmpty()));
  EXPECT_THAT(MessageIds(), ElementsAre(msg::kErrorText));
  EXPECT_THAT(Locks(), IsEmpty());
}

TEST_F(KonfImportBadRowTest, NullScheduleRefusesTheStartAndSaysWhy) {
  // The next run at day 0 with no interval: no step ever reaches today.
  InsertNullsBut({"KATALOG1", "SERWER", "LOGIN", "HASLO"});
  ConfigureAndStart();
  // The start reply does not carry this failure. The run ends with code 1 and a refusal, and the
  // same reason arrives both as an error and as a status line.
  EXPECT_EQ(WaitEndOfRun(), 1);
  ASSERT_THAT(Errors(), SizeIs(1));
  EXPECT_THAT(Errors()[0], StartsWith("Niepoprawny interwał automatycznego importu: 0 "));
  EXPECT_THAT(MessageIds(), Contains(msg::kRunRefused));
  EXPECT_THAT(StatusLines(), Contains(StartsWith("Niepoprawny interwał automatycznego importu: 0 ")));
}

// With the next run far ahead, the same nulls pass the schedule check. The run succeeds on
// defaults: import from the first of the current month, no detailed log, and empty default
// contractor and warehouse.
TEST_F(KonfImportBadRowTest, NullsBesideWhatARunNeedsGiveARunOfNothing) {
  InsertNullsBut({"KATALOG1", "SERWER", "LOGIN", "HASLO"});
  Sql("UPDATE KONFIMPORT SET DATANASTEPNEGO = '2099-01-01 00:00:00'");
  ConfigureAndStart();
  EXPECT_GT(result_, 0);
  EXPECT_EQ(WaitEndOfRun(), 0);
  EXPECT_THAT(Errors(), IsEmpty());
  const auto lines = StatusLines();
  EXPECT_THAT(lines, Contains("Import faktur od : " + FormatDateTime("yyyy-mm-dd", FirstOfMonth(Today()))));
  EXPECT_THAT(lines, Contains("- log szczegółowy: NIE"));
  EXPECT_THAT(lines, Contains("- domyślny skrót kontrahenta: "));
  EXPECT_THAT(lines, Contains("- domyślny magazyn: "));
  EXPECT_THAT(lines, Contains("Cały import zakończony pomyślnie!"));
}

// The parameter is written to OKRESANALIZY unchanged.
class AnalysedPeriodTest : public test::ControlWindowRunTest, public ::testing::WithParamInterface<std::int32_t> {};

// Each extreme value, negative or positive, starts the import at the source's first day,
// 1753-01-01, not at a wrapped or invalid date.
TEST_P(AnalysedPeriodTest, BeyondTheSourcesDatesStartsAtItsFirstDay) {
  InsertConfiguration(LogDir());
  Sql("UPDATE KONFIMPORT SET OKRESANALIZY = " + std::to_string(GetParam()));
  Create();
  Send(msg::kConfigure, kSession, kKey);
  EXPECT_GT(Start(), 0);
  EXPECT_EQ(WaitEndOfRun(), 0);
  EXPECT_THAT(Errors(), IsEmpty());
  EXPECT_THAT(StatusLines(), Contains("Import faktur od : 1753-01-01"));
  EXPECT_THAT(StatusLines(), Contains("Cały import zakończony pomyślnie!"));
}

INSTANTIATE_TEST_SUITE_P(KonfImport, AnalysedPeriodTest,
                         ::testing::Values(std::numeric_limits<std::int32_t>::min(), -1000000, 1000000,
                                           std::numeric_limits<std::int32_t>::max()),
                         [](const auto& test_case) {
                           // Widened before llabs, because negating INT32_MIN in 32 bits
                           // overflows; -2147483648 becomes "DaysBack2147483648" and positive
                           // values are named "MonthsBack".
                           const long long n = test_case.param;
                           return (n < 0 ? "DaysBack" : "MonthsBack") + std::to_string(std::llabs(n));
                         });

}  // namespace
}  // namespace zv
