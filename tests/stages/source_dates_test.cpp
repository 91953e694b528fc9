#include "stages/source_dates.h"

#include <gtest/gtest.h>

#include <memory>

#include "shell/configuration.h"
#include "source/source_connection.h"
#include "source/source_query.h"
#include "tests/support/standin_server.h"

namespace zv {
namespace {

TEST(SourceDate, CastsTheDayNumberFrom1900) {
  // The subtraction turns the source's day 36163, 1 January 1900, into 0 before the cast; the
  // filter line opens with AND, so it needs a WHERE clause before it.
  EXPECT_EQ(SourceDate("E_DATA"), "CAST (E_DATA - 36163 AS DATETIME)");
  EXPECT_EQ(SinceAnalysisStartLine("H_DATA"), "  AND CAST (H_DATA - 36163 AS DATETIME) >= :LastImport");
}

// Three documents dated around the start of the analysed period, read through
// the real driver: day 36163 is 1 January 1900 at the source.
class SinceAnalysisStart : public ::testing::Test {
 protected:
  // One server serves the whole suite; SetUp opens a new connection to it for each test.
  static void SetUpTestSuite() {
    // Day numbers of the source: 81512 = 29 February 2024, 81513 = 1 March 2024.
    server_ = std::make_unique<test::StandinServer>(test::SourceDataset::Rows(
        "INSERT INTO TRANHEAD (H_ID, H_TYP, H_DATA, H_OTWARTA) VALUES (1, 2, 81512, 0), (2, 2, 81513, 0), "
        "(3, 2, 81600, 0);"));
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    connection_.Open(server_->ConnectionString(), test::StandinServer::kUser, test::StandinServer::kPassword);
  }

  static std::unique_ptr<test::StandinServer> server_;
  SourceConnection connection_;
};
std::unique_ptr<test::StandinServer> SinceAnalysisStart::server_;

TEST_F(SinceAnalysisStart, KeepsDocumentsFromTheFirstDayOfThePeriod) {
  SourceQuery query(connection_);
  // WHERE 1 = 1 gives the filter line's leading AND a clause to follow.
  query.SetSqlLines({"SELECT H_ID, " + SourceDate("H_DATA") + " AS DATA FROM TRANHEAD", "WHERE 1 = 1",
                     SinceAnalysisStartLine("H_DATA"), "ORDER BY H_ID"});
  // Two months back from 15 May 2024 is 1 March 2024.
  BindAnalysisStart(query, 2, EncodeDate(2024, 5, 15));
  query.Open();
  // Row 1, of 29 February, falls before 1 March and is left out; ASSERT stops the test before it
  // reads fields of an empty result.
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldByName("H_ID").AsInteger(), 2);
  EXPECT_EQ(query.FieldByName("DATA").AsDateTime(), EncodeDate(2024, 3, 1));
  query.Next();
  EXPECT_EQ(query.FieldByName("H_ID").AsInteger(), 3);
  query.Next();
  EXPECT_TRUE(query.Eof());
}

TEST_F(SinceAnalysisStart, NegativePeriodCountsDaysBack) {
  SourceQuery query(connection_);
  query.SetSqlLines({"SELECT count(*) AS N FROM TRANHEAD", "WHERE 1 = 1", SinceAnalysisStartLine("H_DATA")});
  // One day back from 1 March is 29 February, the date of the earliest row, so all three rows
  // count.
  BindAnalysisStart(query, -1, EncodeDate(2024, 3, 1));  // from 29 February
  query.Open();
  EXPECT_EQ(query.FieldByName("N").AsInteger(), 3);
}

}  // namespace
}  // namespace zv
