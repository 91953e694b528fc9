#include "source/source_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "source/source_error.h"
#include "source/sql_text.h"
#include "tests/source/source_fixture.h"
#include "tests/support/sqlite_reader.h"
#include "tools/fppcs-dataset/dataset_generator.h"

namespace zv::test {
namespace {

// Walks from First to Eof, so the cursor's earlier position does not matter; the column name is
// passed as given, which lets tests use lower case.
std::vector<std::string> ReadColumn(SourceQuery& query, const std::string& column) {
  std::vector<std::string> values;
  for (query.First(); !query.Eof(); query.Next()) values.push_back(query.FieldByName(column).AsString());
  return values;
}

// Sorts a copy, for comparing results whose row order the SQL leaves open.
std::vector<std::string> Sorted(std::vector<std::string> values) {
  std::sort(values.begin(), values.end());
  return values;
}

class SourceQueryTest : public SourceTest {
 protected:
  SqliteReader Sqlite() const { return SqliteReader(server_->DatabasePath()); }
};

TEST_F(SourceQueryTest, ReadsEveryRowThroughSeveralBlocks) {
  SourceQuery query(connection_);
  query.SetSqlLines({"SELECT E_ID, E_LP, E_NAZWA", "FROM TRANELEM", "ORDER BY E_ID, E_LP"});
  query.Open();
  const auto expected = Sqlite().Column("SELECT E_NAZWA FROM TRANELEM ORDER BY E_ID, E_LP");
  // More than 1000 rows makes the result arrive in several blocks; the lower-case column name also
  // checks that lookup ignores case.
  ASSERT_GT(expected.size(), 1000u) << "the dataset must need more than one block";
  EXPECT_EQ(query.RecordCount(), static_cast<int>(expected.size()));
  EXPECT_EQ(ReadColumn(query, "e_nazwa"), expected);
}

TEST_F(SourceQueryTest, TextsKeepTrailingBlanksLineBreaksAndPolishLetters) {
  SourceQuery query(connection_);
  query.SetSql("SELECT K_KOD, K_NAZWA1 FROM KONTRAH");
  query.Open();
  SqliteReader sqlite = Sqlite();
  EXPECT_EQ(Sorted(ReadColumn(query, "K_KOD")), Sorted(sqlite.Column("SELECT K_KOD FROM KONTRAH")));
  // NULL names read as empty text, hence the coalesce on the SQLite side.
  EXPECT_EQ(Sorted(ReadColumn(query, "K_NAZWA1")), Sorted(sqlite.Column("SELECT coalesce(K_NAZWA1, '') FROM KONTRAH")));
}

TEST_F(SourceQueryTest, TextParameterWithApostropheAndPolishLetterRoundTrips) {
  SourceQuery by_parameter(connection_);
  by_parameter.SetSql("SELECT K_KOD FROM KONTRAH WHERE K_KOD = :KOD");
  by_parameter.ParamByName("kod").SetString("O'ŻAK");
  by_parameter.Open();
  ASSERT_EQ(by_parameter.RecordCount(), 1);
  EXPECT_EQ(by_parameter.FieldByName("K_KOD").AsString(), "O'ŻAK");

  SourceQuery by_literal(connection_);
  // The same value as a quoted literal must find the same single row.
  by_literal.SetSql("SELECT K_KOD FROM KONTRAH WHERE K_KOD = " + QuoteText("O'ŻAK", '\''));
  by_literal.Open();
  ASSERT_EQ(by_literal.RecordCount(), 1);
  EXPECT_EQ(by_literal.FieldByName("K_KOD").AsString(), "O'ŻAK");
}

TEST_F(SourceQueryTest, ReopenWithNewValuesAndRepeatedParameter) {
  SourceQuery query(connection_);
  // :ID appears twice, and one ParamByName value binds both, so each id matches only its own row.
  query.SetSqlLines({"SELECT H_ID", "FROM TRANHEAD", "WHERE H_ID >= :ID", "  AND H_ID <= :ID"});
  SqliteReader sqlite = Sqlite();
  const auto ids = sqlite.Column("SELECT H_ID FROM TRANHEAD ORDER BY H_ID LIMIT 5");
  for (const std::string& id : ids) {
    query.ParamByName("ID").SetInteger(std::stoi(id));
    // Open is called again without Close, and each call runs with the parameter's current value.
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1) << id;
    EXPECT_EQ(query.FieldByName("H_ID").AsString(), id);
  }
  query.ParamByName("ID").SetInteger(-5);
  query.Open();
  // With -5 both bounds fall on a value no row has.
  EXPECT_TRUE(query.IsEmpty());
}

TEST_F(SourceQueryTest, DayNumbersBecomeDatesAsTheServerConvertsThem) {
  SourceQuery first_day(connection_);
  // 36163 - 36163 is 0, and SQL Server casts 0 to 1 January 1900, matching day number 36163.
  first_day.SetSql("SELECT TOP 1 CAST (36163 - 36163 AS DATETIME) AS D FROM grupy");
  first_day.Open();
  EXPECT_EQ(first_day.FieldByName("D").AsDateTime(), EncodeDate(1900, 1, 1));

  const TDateTime since = EncodeDate(2024, 1, 1);
  SourceQuery query(connection_);
  query.SetSqlLines({"SELECT H_ID, H_DATA,", "  cast (h_data - 36163 as datetime) as data", "FROM TRANHEAD",
                     "WHERE CAST (H_DATA - 36163 AS DATETIME) >= :LastImport", "ORDER BY H_ID"});
  query.ParamByName("LastImport").SetDateTime(since);
  query.Open();
  // The server-side date filter must pick the rows whose H_DATA in SQLite is at least the day
  // number of 1 January 2024.
  EXPECT_EQ(query.RecordCount(), Sqlite().Count("SELECT count(*) FROM TRANHEAD WHERE H_DATA >= " +
                                                std::to_string(dataset::FppDayNumber(since))));
  for (query.First(); !query.Eof(); query.Next()) {
    const TDateTime date = query.FieldByName("DATA").AsDateTime();
    // Each returned date converts back to its own day number, so the cast and FppDayNumber agree
    // row by row.
    ASSERT_EQ(dataset::FppDayNumber(date), query.FieldByName("H_DATA").AsInteger());
    ASSERT_GE(date, since);
  }
}

TEST_F(SourceQueryTest, NullsReadAsDefaults) {
  SourceQuery query(connection_);
  query.SetSqlLines({"SELECT H_X, H_NZWROT, H_FX1, cast (H_NZWROT - 36163 as datetime) as K", "FROM TRANHEAD",
                     "WHERE H_X IS NULL AND H_NZWROT IS NULL"});
  query.Open();
  ASSERT_FALSE(query.IsEmpty());
  // Text, numeric and computed datetime columns alike read as null, empty text and zero through
  // every accessor.
  for (const char* column : {"H_X", "H_NZWROT", "H_FX1", "K"}) {
    const SourceField field = query.FieldByName(column);
    EXPECT_TRUE(field.IsNull()) << column;
    EXPECT_EQ(field.AsString(), "") << column;
    EXPECT_EQ(field.AsInteger(), 0) << column;
    EXPECT_EQ(field.AsFloat(), 0.0) << column;
    EXPECT_EQ(field.AsDateTime(), 0.0) << column;
  }
}

TEST_F(SourceQueryTest, FieldConversions) {
  SourceQuery query(connection_);
  query.SetSqlLines({"SELECT TOP 1 H_ID, H_TOTAL, H_SERIA, H_TYP", "FROM TRANHEAD", "WHERE H_ID = :ID"});
  query.ParamByName("ID").SetInteger(1);
  query.Open();
  ASSERT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.FieldByName("h_id").AsString(), "1");
  const double total = query.FieldByName("H_TOTAL").AsFloat();
  // Numbers read as text use a comma as the decimal separator, so no dot may appear.
  EXPECT_EQ(query.FieldByName("H_TOTAL").AsString().find('.'), std::string::npos) << "',' is the decimal separator";
  EXPECT_NEAR(total, std::stod(Sqlite().Column("SELECT H_TOTAL FROM TRANHEAD WHERE H_ID = 1").at(0)), 1e-9);

  SourceQuery rates(connection_);
  rates.SetSql("SELECT M_PO FROM MATERIA WHERE M_PO IN ('23', '7,5', 'zw')");
  rates.Open();
  for (rates.First(); !rates.Eof(); rates.Next()) {
    const SourceField rate = rates.FieldByName("M_PO");
    const std::string text = rate.AsString();
    // M_PO is text: "23" converts to an integer, "7,5" converts to 7.5 but not to an integer, and
    // "zw" converts to no number at all.
    if (text == "23") {
      EXPECT_EQ(rate.AsInteger(), 23);
    } else if (text == "7,5") {
      EXPECT_EQ(rate.AsFloat(), 7.5);
      EXPECT_THROW(rate.AsInteger(), Error);
    } else {
      EXPECT_EQ(text, "zw");
      EXPECT_THROW(rate.AsFloat(), Error);
    }
  }
}

// The paging the stages do: a page of exactly 10000 rows is followed by one more query.
class FullPageTest : public testing::Test {
 protected:
  // A server of its own with 10000 goods, so the first page is exactly full and the second finds
  // nothing.
  static void SetUpTestSuite() {
    dataset::DatasetOptions options = SmallDataset();
    options.goods = 10000;
    server_ = std::make_unique<StandinServer>(options);
  }
  static void TearDownTestSuite() { server_.reset(); }
  static std::unique_ptr<StandinServer> server_;
};

std::unique_ptr<StandinServer> FullPageTest::server_;

TEST_F(FullPageTest, PageOfExactly10000RowsIsFollowedByOneMoreQuery) {
  SourceConnection connection;
  connection.Open(server_->ConnectionString(), StandinServer::kUser, StandinServer::kPassword);
  SourceQuery query(connection);
  query.SetSqlLines(
      {"SELECT TOP 10000", "  M_KOD,", "  M_NAZWA", "FROM MATERIA", "", "WHERE M_KOD >:M_KOD ", "ORDER BY M_KOD "});
  std::vector<int> page_sizes;
  std::vector<std::string> codes;
  std::string key;
  int rows = 0;
  do {
    // Close before rebinding, and FetchAll after Open, so RecordCount covers the whole page.
    query.Close();
    query.ParamByName("M_KOD").SetString(key);
    query.Open();
    query.FetchAll();
    rows = query.RecordCount();
    page_sizes.push_back(rows);
    // The last code read becomes the key of the next page; the first page starts from the empty
    // string.
    for (query.First(); !query.Eof(); query.Next()) codes.push_back(key = query.FieldByName("M_KOD").AsString());
  } while (rows == 10000 && page_sizes.size() < 5);
  // Exactly two queries run, a full page and an empty one, and every code is read once.
  EXPECT_EQ(page_sizes, (std::vector<int>{10000, 0}));
  EXPECT_EQ(Sorted(codes), Sorted(SqliteReader(server_->DatabasePath()).Column("SELECT M_KOD FROM MATERIA")));
}

// The server breaks a result off with an error after some rows (here a key that
// does not fit its int column): the rows read must not pass for the whole result.
TEST(SourceQueryError, AfterSomeRowsIsRaisedAndNotTakenForTheEnd) {
  // 5000 type-1 headers, one of whose H_ID is set to 3000000000, beyond the int range, so the
  // server fails partway through the result.
  StandinServer server(
      SourceDataset::Rows("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)\n"
                          "INSERT INTO TRANHEAD (H_ID, H_TYP) SELECT i, 1 FROM n;\n"
                          "UPDATE TRANHEAD SET H_ID = 3000000000 WHERE H_ID = 4000;\n"));
  SourceConnection connection;
  connection.Open(server.ConnectionString(), StandinServer::kUser, StandinServer::kPassword);
  SourceQuery query(connection);
  query.SetSqlLines({"SELECT H_ID FROM TRANHEAD WHERE H_TYP = :Typ"});
  query.ParamByName("Typ").SetInteger(1);
  try {
    query.Open();
    query.FetchAll();
    FAIL() << "read " << query.RecordCount() << " rows as if they were all";
  } catch (const SourceDatabaseError& e) {
    // The failure must surface as SourceDatabaseError carrying the server's code, not as a short
    // result.
    EXPECT_EQ(e.Code(), 8115) << e.what();
  }
  // The statement serves again.
  query.ParamByName("Typ").SetInteger(2);
  query.Open();
  // No row has H_TYP 2 here, so the reopened query is at its end at once.
  EXPECT_TRUE(query.Eof());
}

TEST_F(SourceQueryTest, UnsupportedStatementRaisesTheDriversMessage) {
  const std::int64_t goods = Sqlite().Count("SELECT count(*) FROM MATERIA");
  SourceQuery query(connection_);
  query.SetSql("DELETE FROM MATERIA");
  try {
    query.Open();
    FAIL() << "the stand-in must refuse to change the source";
  } catch (const SourceDatabaseError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
    EXPECT_EQ(e.ClassName(), "SourceDatabaseError");
  }
  // A failed Open leaves the query inactive.
  EXPECT_FALSE(query.Active());
  // The connection is still usable, and nothing was deleted.
  query.SetSql("SELECT count(*) AS N FROM MATERIA");
  query.Open();
  EXPECT_EQ(query.FieldByName("N").AsInteger(), goods);
}

// The message of an error is what the driver said, or ours; the query that
// failed is kept beside it, as the stage wrote it.
struct QueryErrorCase {
  const char* name;
  std::vector<std::string> lines;
  // Takes the connection as well as the query, so a case can close the connection before opening.
  std::function<void(SourceConnection&, SourceQuery&)> fail;
  std::string message;
};

void PrintTo(const QueryErrorCase& c, std::ostream* os) { *os << c.name; }

class QueryErrorTest : public SourceQueryTest, public testing::WithParamInterface<QueryErrorCase> {};

TEST_P(QueryErrorTest, MessageAloneQueryApart) {
  const QueryErrorCase& c = GetParam();
  SourceQuery query(connection_);
  query.SetSqlLines(c.lines);
  try {
    c.fail(connection_, query);
    FAIL() << "no error";
  } catch (const Error& e) {
    // The message must be exactly the driver's text or the module's own, with no statement in it,
    // while Statement() returns the query text.
    EXPECT_EQ(e.what(), c.message);
    EXPECT_EQ(e.Statement(), query.Sql());
  }
  EXPECT_FALSE(query.Active());
}

// Two cases carry the driver's text with its [FreeTDS][SQL Server] prefix; an unset parameter and
// a closed connection give the module's own messages.
INSTANTIATE_TEST_SUITE_P(
    SourceQuery, QueryErrorTest,
    testing::Values(
        QueryErrorCase{"RefusedByTheServer",
                       {"DELETE FROM MATERIA", "WHERE M_ID > 0"},
                       [](SourceConnection&, SourceQuery& q) { q.Open(); },
                       "[FreeTDS][SQL Server]The DELETE permission was denied on the object 'MATERIA', database "
                       "'FPPCS', schema 'dbo'."},
        QueryErrorCase{"FailedWithAParameter",
                       {"SELECT TOP 1 CAST(:T AS int) AS N", "FROM grupy"},
                       [](SourceConnection&, SourceQuery& q) {
                         q.ParamByName("T").SetString("nie liczba");
                         q.Open();
                       },
                       "[FreeTDS][SQL Server]Conversion failed when converting the varchar value 'nie liczba' to "
                       "data type int."},
        QueryErrorCase{"ParameterWithoutAValue",
                       {"SELECT K_KOD FROM KONTRAH", "WHERE K_KOD = :KOD"},
                       [](SourceConnection&, SourceQuery& q) { q.Open(); },
                       "Parametr KOD zapytania nie ma wartości"},
        QueryErrorCase{"ConnectionClosed",
                       {"SELECT count(*) AS N", "FROM KONTRAH"},
                       [](SourceConnection& connection, SourceQuery& q) {
                         connection.Close();
                         q.Open();
                       },
                       "Brak połączenia z bazą danych FPP CS"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(SourceQueryTest, PreparedQueryIsReusableAfterAFailedExecution) {
  SourceQuery query(connection_);
  query.SetSql("SELECT TOP 1 CAST(:T AS int) AS N FROM grupy");
  query.ParamByName("T").SetString("nie liczba");
  // The failure comes at execution with the parameter bound; a new value on the same query then
  // succeeds.
  EXPECT_THROW(query.Open(), SourceDatabaseError);
  query.ParamByName("T").SetString("42");
  query.Open();
  EXPECT_EQ(query.FieldByName("N").AsInteger(), 42);
}

TEST_F(SourceQueryTest, UnknownOrUnsetParameterAndUnknownColumnAreErrors) {
  SourceQuery query(connection_);
  query.SetSql("SELECT K_KOD FROM KONTRAH WHERE K_KOD = :KOD");
  // A parameter the text lacks throws at once; an unset one throws only on Open, and a column
  // outside the select list throws on FieldByName.
  EXPECT_THROW(query.ParamByName("NIE_MA"), Error);
  EXPECT_THROW(query.Open(), Error);  // :KOD has no value
  query.ParamByName("KOD").SetString("X");
  query.Open();
  EXPECT_THROW(query.FieldByName("K_NAZWA1"), Error);
}

TEST_F(SourceQueryTest, NewTextKeepsValuesOfParametersOfTheSameName) {
  SourceQuery query(connection_);
  query.SetSql("SELECT count(*) AS N FROM TRANHEAD WHERE H_ID > :ID");
  query.ParamByName("ID").SetInteger(3);
  query.SetSql("SELECT count(*) AS N FROM TRANHEAD WHERE H_ID <= :ID");
  // The value 3 set under the first text carries over to :ID in the second, so the count is of
  // H_ID <= 3.
  query.Open();
  EXPECT_EQ(query.FieldByName("N").AsInteger(), Sqlite().Count("SELECT count(*) FROM TRANHEAD WHERE H_ID <= 3"));
}

TEST_F(SourceQueryTest, CursorMovesLikeTheStagesExpect) {
  SourceQuery query(connection_);
  query.SetSql("SELECT H_ID FROM TRANHEAD WHERE H_ID < 0");
  query.Open();
  EXPECT_TRUE(query.Eof());
  EXPECT_TRUE(query.IsEmpty());
  // On an empty result Eof and IsEmpty are both true, and a field reads as null rather than
  // throwing.
  EXPECT_TRUE(query.FieldByName("H_ID").IsNull());

  query.SetSql("SELECT H_ID FROM TRANHEAD WHERE H_ID <= 3 ORDER BY H_ID");
  query.Open();
  EXPECT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldByName("H_ID").AsInteger(), 1);
  query.Last();
  // Last puts the cursor on row 3 and also sets Eof.
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.FieldByName("H_ID").AsInteger(), 3);
  query.First();
  EXPECT_FALSE(query.Eof());
  query.Next();
  query.Next();
  query.Next();
  EXPECT_TRUE(query.Eof());
  // From row 1, three Next calls pass rows 2 and 3 and then stop: Eof is true and the field still
  // reads 3.
  EXPECT_EQ(query.FieldByName("H_ID").AsInteger(), 3);
}

TEST_F(SourceQueryTest, AnotherQueryMayRunWhileOneIsPartlyRead) {
  SourceQuery items(connection_);
  items.SetSql("SELECT E_ID, E_LP FROM TRANELEM ORDER BY E_ID, E_LP");
  items.Open();  // the first block only
  SourceQuery count(connection_);
  count.SetSql("SELECT count(*) AS N FROM MATERIA");
  // A second query on the same connection runs while the first still has unread rows; the first
  // must then finish reading every row.
  count.Open();
  EXPECT_EQ(count.FieldByName("N").AsInteger(), Sqlite().Count("SELECT count(*) FROM MATERIA"));
  int rows = 0;
  for (; !items.Eof(); items.Next()) ++rows;
  EXPECT_EQ(rows, Sqlite().Count("SELECT count(*) FROM TRANELEM"));
}

TEST_F(SourceQueryTest, ClosingTheConnectionClosesItsQueries) {
  SourceQuery query(connection_);
  query.SetSql("SELECT count(*) AS N FROM KONTRAH");
  query.Open();
  connection_.Close();
  // Closing the connection deactivates its open queries, and Open fails until the connection is
  // reopened; the same query object then works again.
  EXPECT_FALSE(query.Active());
  EXPECT_THROW(query.Open(), SourceDatabaseError);
  connection_.Open(server_->ConnectionString(), StandinServer::kUser, StandinServer::kPassword);
  query.Open();
  EXPECT_EQ(query.FieldByName("N").AsInteger(), Sqlite().Count("SELECT count(*) FROM KONTRAH"));
}

}  // namespace
}  // namespace zv::test
