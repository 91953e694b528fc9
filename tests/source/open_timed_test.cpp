/*
 * Tests OpenTimed, which opens a SourceQuery and reports its steps to a TimedOpenLog. With logging
 * on, the recorder sees a progress reset, then the open and fetch steps each followed by an
 * elapsed time. The row count, a second progress range of that many rows and the processing header
 * follow, all with the indent asked for. With logging off there is no call at all, and either way
 * the query ends open with every row read.
 */
#include "source/open_timed.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "source/source_query.h"
#include "tests/source/source_fixture.h"
#include "tests/support/sqlite_reader.h"

namespace zv::test {
namespace {

// Remembers every call, in order.
class RecordingLog : public TimedOpenLog {
 public:
  void AddLog(const std::string& line) override { calls.push_back(line); }
  void ProgressStart(int position, int range) override {
    calls.push_back("ProgressStart(" + std::to_string(position) + ", " + std::to_string(range) + ")");
  }
  std::vector<std::string> calls;
};

// The calls with every elapsed time replaced by "N".
std::vector<std::string> WithoutTimes(std::vector<std::string> calls) {
  // Matches a whole line of optional indent, digits and " ms", so "    37 ms" becomes "    N ms"
  // and the indent survives.
  static const std::regex kMilliseconds(R"(^(\s*)\d+ ms$)");
  for (auto& call : calls) call = std::regex_replace(call, kMilliseconds, "$1N ms");
  return calls;
}

struct TimedOpenCase {
  const char* name;
  const char* sql;
  bool log;
  const char* indent;
};

class OpenTimedTest : public SourceTest, public testing::WithParamInterface<TimedOpenCase> {};

TEST_P(OpenTimedTest, LogsEachStepAndReadsTheWholeResult) {
  const TimedOpenCase& c = GetParam();
  // The expected row count comes from SQLite, counting the test's SQL wrapped as a subquery.
  const int rows = static_cast<int>(
      SqliteReader(server_->DatabasePath()).Count(std::string("SELECT count(*) FROM (") + c.sql + ")"));
  SourceQuery query(connection_);
  query.SetSql(c.sql);
  RecordingLog log;
  OpenTimed(query, c.log, c.indent, log);

  const std::string in(c.indent);
  // For EmptyResult the row count is 0, so the second progress call is ProgressStart(0, 0).
  const std::vector<std::string> expected =
      c.log ? std::vector<std::string>{"ProgressStart(0, 1)",
                                       in + "- otwieranie zapytania",
                                       in + "N ms",
                                       in + "- pobieranie danych",
                                       in + "N ms",
                                       in + "rekordów: " + std::to_string(rows),
                                       "ProgressStart(0, " + std::to_string(rows) + ")",
                                       in + "- przetwarzanie danych"}
            : std::vector<std::string>{};
  EXPECT_EQ(WithoutTimes(log.calls), expected);
  EXPECT_TRUE(query.Active());
  // RecordCount must equal the full row count, not only part of the result.
  EXPECT_EQ(query.RecordCount(), rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenTimedTest,
                         testing::Values(TimedOpenCase{"Logged", "SELECT E_ID, E_LP FROM TRANELEM", true, "    "},
                                         TimedOpenCase{"LoggedWithTwoSpaces", "SELECT M_KOD FROM MATERIA", true, "  "},
                                         TimedOpenCase{"EmptyResult", "SELECT H_ID FROM TRANHEAD WHERE H_ID < 0", true,
                                                       "    "},
                                         TimedOpenCase{"NotLogged", "SELECT E_ID, E_LP FROM TRANELEM", false, "    "}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv::test
