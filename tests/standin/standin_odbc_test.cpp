// The stand-in as the importer meets it: through unixODBC and the FreeTDS driver.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "tests/standin/odbc_client.h"
#include "tests/support/standin_server.h"

namespace zv::test {
namespace {

// Day number 81000 is 2022-10-05, 81467 is 2024-01-15; 36163 is 1900-01-01.
const char* const kData = R"sql(
INSERT INTO grupy VALUES ('A', 'Artykuły'), ('B', 'Biuro'), ('C', 'Części');
INSERT INTO KONTRAH (K_KOD, K_NAZWA1, K_LIMIT, K_PRZELEW) VALUES
  ('Lech', 'Lech', 1000.5, 14), ('lucyna', 'Lucyna', 0, 7), ('łania', 'Łania', 0, 7), ('Łukasz', 'Łukasz', 0, 7),
  ('ząb', 'Ząb', 0, 7), ('Zenon', 'Zenon', 0, 7), ('Źdźbło', 'Źdźbło', 0, 7), ('żaba', 'Żaba', 0, 7),
  ('O''Brień', 'O''Brień Żółć gęślą jaźń', NULL, NULL), ('', 'bez kodu', 0, 0);
INSERT INTO MATERIA (M_KOD) VALUES ('PUSTY');
INSERT INTO TRANHEAD (H_ID, H_TYP, H_DATA, H_TERMIN, H_TOTAL, H_SUMAWPLAT, H_X, H_OTWARTA, H_OPIS) VALUES
  (1, 2, 36163, 36177, 123.4567, 100, '', 0, 'pierwsza'),
  (2, 1, 45000, NULL, -5.5, 0, '#', 0, NULL),
  (3, 26, 81467, 81481, 0.0001, 0, '', 0, 'styczeń'),
  (4, 2, 81000, NULL, 10, 0, '', 1, NULL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001)
INSERT INTO TRANELEM (E_ID, E_LP, E_DATA, E_TYP, E_KOD, E_NAZWA, E_CECHA, E_ILE, E_CENAT, E_PODATEK)
  SELECT i, 1, 81000 + i % 30, 2, 'T' || i, 'Towar ' || i, printf('%.200d', i), i * 0.5, 10.25, '23' FROM n;
INSERT INTO FAKTELEM (F_ID, F_LP, F_L1, F_L2) VALUES (5, 1, 'Długa ', 'nazwa');
)sql";

// The test client's narrow calls hand the login to the server byte by byte as
// Latin-1 characters, so a UTF-8 letter beyond ASCII arrives changed: this
// password keeps to ASCII.
constexpr char kPassword[] = "Test-Haslo.1";

class StandinOdbcTest : public ::testing::Test {
 protected:
  StandinOdbcTest() : server_(SourceDataset::Rows(kData), kPassword) {}

  // Each call opens a new session, which disconnects when the returned object goes out of scope.
  std::unique_ptr<OdbcConnection> Connect() {
    return std::make_unique<OdbcConnection>(server_.ConnectionStringWithLogin());
  }

  // The first column of every row.
  static std::vector<std::string> FirstColumn(const Result& r) {
    std::vector<std::string> out;
    // A NULL first column becomes the text <NULL>, so expected lists stay plain strings. A row
    // without columns throws from at().
    for (const auto& row : r.rows) out.push_back(row.at(0).value_or("<NULL>"));
    return out;
  }

  StandinServer server_;
};

TEST_F(StandinOdbcTest, ConnectsAndAnswersTheConnectionTest) {
  auto db = Connect();
  // The three grupy rows of kData, counted and read back as text.
  const Result r = db->Query("SELECT count(*) FROM grupy");
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0], "3");
  EXPECT_EQ(r.types[0], SQL_INTEGER);
}

TEST_F(StandinOdbcTest, LoginIsRefusedWithSqlServersErrors) {
  struct Case {
    const char* name;
    std::string password;
    std::string database;
    int native;
    std::string message;
  };
  const Case cases[] = {
      {"wrong password", "zle-haslo", StandinServer::kDatabase, 18456, "Login failed for user 'fppcs'."},
      {"unknown database", kPassword, "INNA", 18456, "Login failed for user 'fppcs'."},
  };
  // Both refusals expect the same native code and message, so a wrong database is not told apart
  // from a wrong password.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      OdbcConnection db(server_.ConnectionStringWithLogin(c.password, c.database));
      // Reached only if the constructor connected. A refused login throws OdbcError from Check.
      ADD_FAILURE() << "connected";
    } catch (const OdbcError& e) {
      EXPECT_EQ(e.Native(), c.native) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The server goes on serving after refused logins.
  EXPECT_EQ(Connect()->Query("SELECT count(*) FROM grupy").rows.at(0).at(0), "3");
}

TEST_F(StandinOdbcTest, TextParameterWithApostropheAndPolishLettersRoundTrips) {
  auto db = Connect();
  OdbcStatement stmt(*db);
  stmt.Prepare("SELECT K_KOD, K_NAZWA1 FROM KONTRAH WHERE K_KOD = ?");
  // The apostrophe travels inside the bound value without the doubling the literals of kData need,
  // and must come back unchanged with the Polish letters.
  stmt.BindText(1, "O'Brień");
  stmt.Execute();
  Result r = stmt.FetchAll();
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0], "O'Brień");
  EXPECT_EQ(r.rows[0][1], "O'Brień Żółć gęślą jaźń");

  OdbcStatement echo(*db);
  // The parameter is bound before any statement text exists; ExecuteDirect sends the marker and
  // the value together.
  echo.BindText(1, "Zażółć gęślą jaźń 'cytat'");
  echo.ExecuteDirect("SELECT ? AS TEKST");
  r = echo.FetchAll();
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0][0], "Zażółć gęślą jaźń 'cytat'");
}

TEST_F(StandinOdbcTest, IntAndDatetimeParametersFilterRows) {
  auto db = Connect();
  OdbcStatement stmt(*db);
  stmt.Prepare(
      "SELECT H_ID FROM TRANHEAD\r\nWHERE H_ID > ?\r\n  AND CAST (H_DATA - 36163 AS DATETIME) >= ?\r\nORDER BY H_ID");
  stmt.BindInt(1, 1);
  stmt.BindTimestamp(2, 1924, 3, 13);
  stmt.Execute();
  EXPECT_EQ(FirstColumn(stmt.FetchAll()), (std::vector<std::string>{"2", "3", "4"}));
  // A prepared statement runs again with new values.
  OdbcStatement again(*db);
  again.Prepare("SELECT H_ID FROM TRANHEAD WHERE H_ID > ? AND CAST (H_DATA - 36163 AS DATETIME) >= ? ORDER BY H_ID");
  again.BindInt(1, 0);
  // One second past midnight drops row 4, whose day 81000 is 2022-10-05 00:00:00. Rows 1 and 2 are
  // earlier, leaving only 3.
  again.BindTimestamp(2, 2022, 10, 5, 0, 0, 1);
  again.Execute();
  EXPECT_EQ(FirstColumn(again.FetchAll()), (std::vector<std::string>{"3"}));
  // Nothing is rebound: FetchAll closed the cursor and the parameters bound above still hold.
  again.Execute();
  EXPECT_EQ(FirstColumn(again.FetchAll()), (std::vector<std::string>{"3"}));
}

TEST_F(StandinOdbcTest, PreparedStatementDescribesItsResultBeforeRunning) {
  auto db = Connect();
  OdbcStatement stmt(*db);
  stmt.Prepare("SELECT K_KOD, K_NAZWA1, K_LIMIT FROM KONTRAH WHERE K_KOD = ?");
  stmt.BindText(1, "Lech");
  EXPECT_EQ(stmt.ColumnCount(), 3);
  stmt.Execute();
  const Result r = stmt.FetchAll();
  EXPECT_EQ(r.columns, (std::vector<std::string>{"K_KOD", "K_NAZWA1", "K_LIMIT"}));
  // K_LIMIT's 1000.5 reads back with no padding to a fixed scale.
  EXPECT_EQ(r.rows, (std::vector<Row>{{"Lech", "Lech", "1000.5"}}));
}

// Without parameters the driver prepares with @params NULL, which SQL Server takes
// as no parameters: described before running (sp_prepare) or run at once
// (sp_prepexec), and run again (sp_execute).
TEST_F(StandinOdbcTest, PreparedStatementWithoutParametersRuns) {
  auto db = Connect();
  // Both paths share one connection, each with its own statement, and each statement runs twice.
  for (const bool describe_first : {true, false}) {
    SCOPED_TRACE(describe_first ? "described first" : "run at once");
    OdbcStatement stmt(*db);
    stmt.Prepare("SELECT G_KOD, G_NAZWA FROM grupy ORDER BY G_KOD");
    if (describe_first) {
      EXPECT_EQ(stmt.ColumnCount(), 2);
    }
    for (int run = 0; run < 2; ++run) {
      stmt.Execute();
      EXPECT_EQ(FirstColumn(stmt.FetchAll()), (std::vector<std::string>{"A", "B", "C"}));
    }
  }
}

TEST_F(StandinOdbcTest, DayNumbersBecomeSqlServerDatetimes) {
  auto db = Connect();
  struct Case {
    const char* sql;
    const char* expected;
  };
  // 0.5 becoming noon shows that the fraction of a number is its time of day. Row 3's H_TERMIN
  // 81481 lands 14 days after its H_DATA 81467, on 2024-01-29.
  const Case cases[] = {
      {"SELECT CAST(36163 - 36163 AS DATETIME)", "1900-01-01 00:00:00.000"},
      {"select cast (0.5 as datetime)", "1900-01-01 12:00:00.000"},
      {"SELECT CAST(36163 AS DATETIME)", "1999-01-05 00:00:00.000"},  // a day count from 1900-01-01
      {"select cast (h_data - 36163 as datetime) as data from TRANHEAD where h_id = 1", "1900-01-01 00:00:00.000"},
      {"SELECT CAST(-1 AS DATETIME)", "1899-12-31 00:00:00.000"},
      {"select cast (h_data - 36163 as datetime) as data from TRANHEAD where h_id = 2", "1924-03-13 00:00:00.000"},
      {"SELECT CAST (H_TERMIN - 36163 AS DATETIME) AS TERMIN FROM TRANHEAD WHERE H_ID = 3", "2024-01-29 00:00:00.000"},
      {"SELECT max(CAST(H_DATA - 36163 AS DATETIME)) AS MAXTrN_DataDok FROM TRANHEAD WHERE H_TYP IN (1, 2, 26)",
       "2024-01-15 00:00:00.000"},
      {"SELECT CAST('2024-02-29 13:45:10' AS DATETIME)", "2024-02-29 13:45:10.000"},
      // The ends of the range, as day numbers.
      {"SELECT CAST(-17527 - 36163 AS DATETIME)", "1753-01-01 00:00:00.000"},
      {"SELECT CAST(2994626 - 36163 AS DATETIME)", "9999-12-31 00:00:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const Result r = db->Query(c.sql);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], c.expected);
    // Every case, the string cast included, must also report the timestamp type.
    EXPECT_EQ(r.types[0], SQL_TYPE_TIMESTAMP);
  }
}

// A varchar column holds code page 1250 only: a character the code page
// lacks was stored as "?" by the server, and that is what a client reads. Each
// half of a character beyond UTF-16's first plane is one such character.
TEST(StandinCodePage, CharactersOutsideCodePage1250AreReadAsQuestionMarks) {
  struct Case {
    const char* stored;
    const char* read;
  };
  const Case cases[] = {
      {"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ", "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"},
      {"€ő ˙ „cudzysłów”", "€ő ˙ „cudzysłów”"},  // all in code page 1250
      {"Жук", "???"},
      {"中文", "??"},
      {"a😀b", "a??b"},
      {"ñ ø å", "? ? ?"},
  };
  // Rows are built as SQL text, with case i stored under M_KOD i. No stored string holds an
  // apostrophe, so they go into the literals unescaped.
  std::string rows;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    rows += "INSERT INTO MATERIA (M_KOD, M_NAZWA) VALUES ('" + std::to_string(i) + "', '" + cases[i].stored + "');\n";
  // This test has no fixture, so it starts its own server holding only these rows.
  StandinServer server(SourceDataset::Rows(rows), kPassword);
  OdbcConnection db(server.ConnectionStringWithLogin());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].stored);
    const Result r = db.Query("SELECT M_NAZWA FROM MATERIA WHERE M_KOD = '" + std::to_string(i) + "'");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], cases[i].read);
  }
}

TEST_F(StandinOdbcTest, ColumnTypesAndNulls) {
  auto db = Connect();
  Result r = db->Query(
      "SELECT H_ID, H_TOTAL, H_SUMAWPLAT, H_OPIS, H_TERMIN, CAST(H_TERMIN - 36163 AS DATETIME) "
      "FROM TRANHEAD WHERE H_ID IN (1, 2) ORDER BY H_ID");
  // H_TERMIN keeps the integer type of a day number until it is cast.
  EXPECT_EQ(r.types, (std::vector<SQLSMALLINT>{SQL_INTEGER, SQL_DECIMAL, SQL_DOUBLE, SQL_VARCHAR, SQL_INTEGER,
                                               SQL_TYPE_TIMESTAMP}));
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0], (Row{"1", "123.4567", "100", "pierwsza", "36177", "1900-01-15 00:00:00.000"}));
  // -5.5 reads as -5.5000, padded to the four decimals seen in 123.4567, while the double 100
  // reads as 100. A NULL H_TERMIN stays NULL through the subtraction and the cast.
  EXPECT_EQ(r.rows[1], (Row{"2", "-5.5000", "0", std::nullopt, std::nullopt, std::nullopt}));
  r = db->Query("SELECT M_KOD, M_NAZWA, M_STAN, M_FLAG1 FROM MATERIA");
  ASSERT_EQ(r.rows.size(), 1u);
  // MATERIA's only row sets just M_KOD, so the other columns read as NULL.
  EXPECT_EQ(r.rows[0], (Row{"PUSTY", std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(StandinOdbcTest, TopPagesTenThousandRowsThenTheRest) {
  auto db = Connect();
  OdbcStatement page(*db);
  page.Prepare(
      "select TOP 10000\r\n  E_ID,\r\n  E_LP,\r\n  cast (E_DATA - 36163 as datetime) as DATA,\r\n  E_KOD,\r\n"
      "  E_NAZWA,\r\n  E_ILE,\r\n  E_PODATEK\r\n,F_L1, F_L2, F_L3, F_L4, F_L5, F_L6, F_L7, F_L8, F_L9\r\n"
      "from TRANELEM\r\nLEFT JOIN FAKTELEM ON E_ID = F_ID AND E_LP = F_LP\r\nwhere E_TYP in (1, 2, 26)\r\n"
      "  and E_LP >0\r\n  AND E_ID > ?\r\n  AND E_ID <= ?\r\n  AND CAST (E_DATA - 36163 AS DATETIME) >= ?\r\n"
      "ORDER BY E_ID, E_LP");
  // Each TRANELEM row has day 81000 + i % 30, never before 2022-10-05. So only TOP stops the 10001
  // rows at 10000, and E_ID <= 20000 cuts nothing.
  page.BindInt(1, 0);
  page.BindInt(2, 20000);
  page.BindTimestamp(3, 2022, 10, 5);
  page.Execute();
  Result r = page.FetchAll();
  ASSERT_EQ(r.rows.size(), 10000u);
  EXPECT_EQ(r.columns.at(2), "DATA");
  EXPECT_EQ(r.rows.front()[0], "1");
  EXPECT_EQ(r.rows.back()[0], "10000");
  // Index 4 is E_ID 5, which matches FAKTELEM's F_ID 5, F_LP 1. Index 3, E_ID 4, has no match, so
  // its F_L1 is NULL.
  EXPECT_EQ(r.rows[4][7], "Długa ");  // the item with a FAKTELEM row
  EXPECT_EQ(r.rows[4][8], "nazwa");
  EXPECT_EQ(r.rows[3][7], std::nullopt);
  // E_ID 1 has day 81000 + 1 % 30 = 81001, one day after 2022-10-05.
  EXPECT_EQ(r.rows[0][2], "2022-10-06 00:00:00.000");

  OdbcStatement next(*db);
  next.Prepare("select TOP 10000 E_ID from TRANELEM where E_ID > ? ORDER BY E_ID, E_LP");
  next.BindInt(1, 10000);
  next.Execute();
  // The next page starts after the last E_ID seen, 10000, and holds the single remaining row.
  EXPECT_EQ(FirstColumn(next.FetchAll()), (std::vector<std::string>{"10001"}));
}

TEST_F(StandinOdbcTest, TextsCompareAndSortAsPolishCaseInsensitive) {
  auto db = Connect();
  // Case is ignored and each Polish letter sorts after its base letter: l before ł, and z before ź
  // before ż.
  EXPECT_EQ(
      FirstColumn(db->Query("SELECT K_KOD FROM KONTRAH WHERE K_KOD <> '' AND K_KOD <> 'O''Brień' ORDER BY K_KOD")),
      (std::vector<std::string>{"Lech", "lucyna", "łania", "Łukasz", "ząb", "Zenon", "Źdźbło", "żaba"}));
  struct Case {
    const char* where;
    std::vector<std::string> expected;
  };
  // 'zab' finds nothing because ą differs from a, while 'ŻABA' and 'ZĄB' match with case ignored.
  const Case cases[] = {
      {"K_KOD = 'ŁUKASZ'", {"Łukasz"}},  // case-insensitive
      {"K_KOD = 'lukasz'", {}},          // accent-sensitive
      {"K_KOD = 'Lech   '", {"Lech"}},   // trailing spaces ignored
      {"K_KOD IN ('ŻABA', 'zab', 'ZĄB')", {"ząb", "żaba"}},
      {"K_KOD > 'Źdźbło'", {"żaba"}},
      {"K_KOD = N'LUCYNA'", {"lucyna"}},
      {"K_KOD LIKE 'ł%'", {"łania", "Łukasz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(FirstColumn(db->Query(std::string("SELECT K_KOD FROM KONTRAH WHERE ") + c.where + " ORDER BY K_KOD")),
              c.expected);
  }
  // Ten KONTRAH rows, less the one with an empty code.
  EXPECT_EQ(db->Query("SELECT count(*) FROM KONTRAH WHERE K_KOD <> ''").rows.at(0).at(0), "9");
  EXPECT_EQ(db->Query("SELECT MIN(K_KOD), MAX(K_KOD) FROM KONTRAH WHERE K_KOD <> ''").rows.at(0),
            (Row{"Lech", "żaba"}));
}

TEST_F(StandinOdbcTest, StatementsSqlServerRejectsGiveItsErrors) {
  auto db = Connect();
  struct Case {
    const char* sql;
    int native;
    const char* message;
  };
  // A case with native 0 expects the statement to run. If it throws, its native code must be 0,
  // and the empty message is found in any text.
  const Case cases[] = {
      {"SELECT H_ID FROM TRANHEAD WHERE H_TYP IN (1, 2, 26)\r\n"
       " AND EXTRACT(MONTH, CAST(H_DATA - 36163 AS DATETIME)) = 1 ",
       195, "'EXTRACT' is not a recognized built-in function name."},
      {"SELECT * FROM NIEMA", 208, "Invalid object name 'NIEMA'."},
      {"SELECT X_KOD FROM KONTRAH", 207, "Invalid column name 'X_KOD'."},
      {"SELECT E_ID FROM TRANELEM, TRANHEAD", 0, ""},
      {"SELECT F_ID FROM TRANELEM LEFT JOIN FAKTELEM ON E_ID = F_ID WHERE F_ID = F_LP OR E_ID = F_LP", 0, ""},
      {"SELECT E_LP FROM TRANELEM LEFT JOIN FAKTELEM ON E_ID = F_ID, FAKTELEM", 1013, "same exposed names"},
      {"DELETE FROM KONTRAH", 229, "The DELETE permission was denied on the object 'KONTRAH'"},
      {"UPDATE MATERIA SET M_STAN = 0", 229, "The UPDATE permission was denied on the object 'MATERIA'"},
      {"CREATE TABLE X (A int)", 262, "CREATE TABLE permission denied in database 'FPPCS'."},
      {"SELECT 1 / 0", 8134, "Divide by zero error encountered."},
      {"SELECT FROM", 156, "Incorrect syntax near the keyword 'FROM'."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      db->Query(c.sql);
      EXPECT_EQ(c.native, 0) << "no error";
    } catch (const OdbcError& e) {
      EXPECT_EQ(e.Native(), c.native) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The session stays usable after every error.
  EXPECT_EQ(db->Query("SELECT count(*) FROM grupy").rows.at(0).at(0), "3");
}

TEST_F(StandinOdbcTest, SessionSettingsTheDriverMaySendAreAccepted) {
  auto db = Connect();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(db->Handle(), SQL_ATTR_TXN_ISOLATION,
                                              reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_UNCOMMITTED), 0)));
  // Each statement goes through Query, so one without a result set is executed and not fetched.
  for (const char* sql :
       {"SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED", "SET TEXTSIZE 2147483647", "SET ANSI_NULLS ON",
        "SET QUOTED_IDENTIFIER ON", "SET ANSI_WARNINGS, ANSI_PADDING ON", "USE FPPCS", "SET NOCOUNT ON; SELECT 1",
        "SELECT @@SPID, @@VERSION, @@TRANCOUNT, DB_NAME()", "IF @@TRANCOUNT > 0 COMMIT TRAN"}) {
    SCOPED_TRACE(sql);
    EXPECT_NO_THROW(db->Query(sql));
  }
  EXPECT_EQ(db->Query("SELECT DB_NAME(), @@TRANCOUNT").rows.at(0), (Row{"FPPCS", "0"}));
  // Manual commit mode: the driver opens implicit transactions and ends them.
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLSetConnectAttr(db->Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
  EXPECT_EQ(db->Query("SELECT count(*) FROM grupy").rows.at(0).at(0), "3");
  // The count of 1 shows that the first query with autocommit off left a transaction open. After
  // SQLEndTran and the return to autocommit it reads 0.
  EXPECT_EQ(db->Query("SELECT @@TRANCOUNT").rows.at(0).at(0), "1");
  EXPECT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, db->Handle(), SQL_COMMIT)));
  EXPECT_TRUE(SQL_SUCCEEDED(
      SQLSetConnectAttr(db->Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)));
  EXPECT_EQ(db->Query("SELECT @@TRANCOUNT").rows.at(0).at(0), "0");
}

TEST_F(StandinOdbcTest, SessionsRunSideBySide) {
  auto first = Connect();
  auto second = Connect();
  OdbcStatement big(*first);
  // E_CECHA's 200-digit values widen this 10001-row result, which is left open after one row.
  big.ExecuteDirect("SELECT E_ID, E_CECHA FROM TRANELEM ORDER BY E_ID");
  Row row;
  ASSERT_TRUE(big.Fetch(row));
  EXPECT_EQ(row[0], "1");
  // The other session is served while the first one's result is still open.
  EXPECT_EQ(second->Query("SELECT count(*) FROM TRANELEM").rows.at(0).at(0), "10001");
  // Starts at 1 for the row already fetched above.
  std::size_t rows = 1;
  while (big.Fetch(row)) ++rows;
  EXPECT_EQ(rows, 10001u);
}

TEST_F(StandinOdbcTest, ClosingAResultEarlyLeavesTheConnectionUsable) {
  auto db = Connect();
  {
    OdbcStatement big(*db);
    // The cross join holds 10001 × 3 = 30003 rows, of which one is read.
    big.ExecuteDirect("SELECT * FROM TRANELEM, grupy");
    Row row;
    ASSERT_TRUE(big.Fetch(row));
    big.Close();  // the driver cancels the rest of the result
  }
  EXPECT_EQ(db->Query("SELECT count(*) FROM grupy").rows.at(0).at(0), "3");
}

TEST_F(StandinOdbcTest, ClientVanishingMidResultCostsOnlyItsSession) {
  const std::string connection = server_.ConnectionStringWithLogin();
  // fork copies the fixture into the child. The child leaves by _exit, so its copy never runs the
  // destructor that would stop the server.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Read a little of a large result, then die without a word to the server.
    try {
      OdbcConnection db(connection);
      OdbcStatement big(db);
      big.ExecuteDirect("SELECT * FROM TRANELEM, grupy");
      Row row;
      big.Fetch(row);
    } catch (...) {
      // Status 2 marks a failure to connect or read, which the parent's check reports.
      _exit(2);
    }
    // _exit skips every destructor, so no disconnect or statement close is sent.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The server must still be alive, and a new session must see all 10001 TRANELEM rows.
  EXPECT_TRUE(server_.Running());
  auto db = Connect();
  EXPECT_EQ(db->Query("SELECT count(*) FROM TRANELEM").rows.at(0).at(0), "10001");
}

}  // namespace
}  // namespace zv::test
