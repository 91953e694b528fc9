// The T-SQL translator of the stand-in, run in-process against SQLite.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

#include "tools/fppcs-dataset/dataset_generator.h"
#include "tools/sqlserver-standin/catalog.h"
#include "tools/sqlserver-standin/sql_error.h"
#include "tools/sqlserver-standin/sql_parser.h"
#include "tools/sqlserver-standin/sql_translator.h"
#include "tools/sqlserver-standin/sqlite_functions.h"

namespace zv::standin {
namespace {

// Tests the T-SQL translator in-process. The fixture opens an in-memory SQLite database, registers
// the SQL Server function replacements, creates the dataset schema with a few rows and loads a
// Catalog from it. Translate parses exactly one statement and translates it against that catalog.
// Rows runs the translated SQL and throws a SqlError again when a registered function failed at
// run time. The tests cover result column metadata, arithmetic and function results, importer
// statements that must prepare, the keyset page plan, error numbers at parse, translate and run
// time, and parameter declarations.
class TranslatorTest : public ::testing::Test {
 protected:
  TranslatorTest() {
    // ":memory:" gives each test its own database, which is gone once the destructor closes it.
    sqlite3_open(":memory:", &db_);
    // Registered before any translated SQL is prepared, since that SQL calls these functions by
    // name.
    RegisterSqlServerFunctions(db_);
    Exec(std::string(dataset::FppcsSchemaSql()));
    Exec(
        "INSERT INTO KONTRAH (K_KOD, K_NAZWA1, K_PRZELEW, K_LIMIT) VALUES ('a', 'Ala', 7, 2.5), ('B', NULL, 3, 1);"
        "INSERT INTO TRANHEAD (H_ID, H_TYP, H_DATA) VALUES (1, 2, 81467), (2, 2, 81500), (3, 5, 81467);");
    // Loaded after the schema exists, so that the catalog sees its tables.
    catalog_ = std::make_unique<Catalog>(Catalog::Load(db_));
  }
  ~TranslatorTest() override { sqlite3_close(db_); }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    // A fatal assertion here returns only from Exec, not from the test that called it.
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }

  sql::Translation Translate(const std::string& text, const std::vector<sql::ParameterInfo>& parameters = {}) {
    const auto statements = sql::ParseBatch(text, "FPPCS");
    // std::get below throws std::bad_variant_access when the one statement is not a SELECT.
    EXPECT_EQ(statements.size(), 1u);
    return sql::TranslateSelect(std::get<sql::SelectStatement>(statements.at(0)), *catalog_, parameters);
  }

  // Every row of the statement, columns as SQLite prints them, joined by '|'.
  std::vector<std::string> Rows(const std::string& text) {
    const auto t = Translate(text);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, t.sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << t.sql;
    std::vector<std::string> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        // sqlite3_column_text returns null for an SQL NULL, which is printed as "NULL".
        const auto* v = sqlite3_column_text(stmt, c);
        row += (c ? "|" : "") + (v ? std::string(reinterpret_cast<const char*>(v)) : "NULL");
      }
      rows.push_back(row);
    }
    // The message is copied before finalize, because later SQLite calls may replace the text
    // errmsg points to.
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
      // A failure inside a registered function arrives as an SQLite error message. When
      // DecodeFunctionError recognises it, the SqlError it yields is thrown so that tests can
      // check its number. Any other error is just a test failure.
      if (auto e = DecodeFunctionError(message)) throw *e;
      ADD_FAILURE() << message;
    }
    return rows;
  }

  sqlite3* db_ = nullptr;
  std::unique_ptr<Catalog> catalog_;
};

TEST_F(TranslatorTest, ResultColumnsCarrySqlServerTypesAndNames) {
  const auto t = Translate(
      "select TOP 10 H_ID, cast (h_data - 36163 as datetime) as data, H_TOTAL, K.K_NAZWA1, count(*) N, H_DATA / 2 "
      "from TRANHEAD LEFT JOIN KONTRAH K ON H_KON = K.K_KOD GROUP BY H_ID, H_DATA, H_TOTAL, K.K_NAZWA1");
  ASSERT_EQ(t.columns.size(), 6u);
  // "count(*) N" takes its name from the alias even without AS. "H_DATA / 2" has no name, so its
  // name is empty.
  const std::vector<std::pair<std::string, SqlType>> expected = {
      {"H_ID", SqlType::kInt},         {"data", SqlType::kDateTime}, {"H_TOTAL", SqlType::kMoney},
      {"K_NAZWA1", SqlType::kVarChar}, {"N", SqlType::kInt},         {"", SqlType::kInt}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t.columns[i].name, expected[i].first);
    EXPECT_EQ(t.columns[i].type.type, expected[i].second) << i;
  }
  // The length comes from the catalog's declaration of K_NAZWA1, not from any value.
  EXPECT_EQ(t.columns[3].type.length, 60);
}

TEST_F(TranslatorTest, SqlServerArithmeticAndFunctions) {
  struct Case {
    const char* sql;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"SELECT 7 / 2, -7 / 2, 7 % 3, 7.0 / 2", {"3|-3|1|3.5"}},
      {"SELECT 'ab' + 'c', 'x' + NULL", {"abc|NULL"}},
      {"SELECT MONTH(CAST(H_DATA - 36163 AS DATETIME)), YEAR(CAST(H_DATA - 36163 AS DATETIME)), "
       "DAY(CAST(H_DATA - 36163 AS DATETIME)) FROM TRANHEAD WHERE H_ID = 2",
       {"2|2024|17"}},
      {"SELECT H_ID FROM TRANHEAD WHERE MONTH(CAST(H_DATA - 36163 AS DATETIME)) = 1 "
       "AND YEAR(CAST(H_DATA - 36163 AS DATETIME)) = 2024 AND H_TYP IN (1, 2, 26)",
       {"1"}},
      {"SELECT UPPER('żółć'), LEN('ab  '), LTRIM(RTRIM('  x  ')), ISNULL(NULL, 5)", {"ŻÓŁĆ|2|x|5"}},
      {"SELECT K_KOD FROM KONTRAH ORDER BY K_KOD DESC", {"B", "a"}},
      {"SELECT K_KOD FROM KONTRAH ORDER BY 1", {"a", "B"}},
      {"SELECT K_PRZELEW AS P FROM KONTRAH ORDER BY P", {"3", "7"}},
      {"SELECT count(*), sum(K_PRZELEW), avg(K_PRZELEW), min(K_LIMIT) FROM KONTRAH", {"2|10|5|1.0"}},
      {"SELECT K_KOD FROM KONTRAH WHERE K_KOD BETWEEN 'A' AND 'a '", {"a"}},
      {"SELECT K_KOD FROM KONTRAH WHERE K_NAZWA1 IS NULL", {"B"}},
      {"SELECT H_ID FROM TRANHEAD WHERE CAST(H_DATA - 36163 AS DATETIME) >= '2024-02-01'", {"2"}},
      {"SELECT DISTINCT H_DATA FROM TRANHEAD ORDER BY H_DATA", {"81467", "81500"}},
      {"SELECT H_TYP, count(*) FROM dbo.TRANHEAD WITH (NOLOCK) GROUP BY H_TYP ORDER BY H_TYP", {"2|2", "5|1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Rows(c.sql), c.rows);
  }
}

// The statement shapes the importer sends, with parameters as the driver names them.
TEST_F(TranslatorTest, ImporterStatementsTranslate) {
  // These cases are only translated and prepared, never run. Each must give the expected column
  // count and SQL that SQLite accepts.
  const ColumnType kInt{SqlType::kInt, 0}, kDate{SqlType::kDateTime, 0}, kText{SqlType::kVarChar, 20};
  const std::string items =
      "  E_ID,\r\n  E_LP,\r\n  cast (E_DATA - 36163 as datetime) as DATA,\r\n  E_TYP,\r\n  E_KON,\r\n  E_KOD,\r\n"
      "  E_NAZWA,\r\n  E_CECHA,\r\n  E_ILE,\r\n  E_JM,\r\n  E_OP,\r\n  E_JM2,\r\n  E_CENAZ,\r\n  E_CENA0,\r\n"
      "  E_CENAW,\r\n  E_CENAT,\r\n  E_CENAF,\r\n  E_WAL,\r\n  E_GR,\r\n  E_POKWOTA,\r\n  E_PODATEK,\r\n  "
      "E_RECEPTURA\r\n";
  const std::string headers =
      "  H_ID,\r\n  H_TYP,\r\n  H_ROK,\r\n  H_NUMER,\r\n  H_SERIA,\r\n  H_X,\r\n  H_DOKUMENT,\r\n"
      "  cast (h_data - 36163 as datetime) as data,\r\n  H_KON,\r\n  H_K_NAZWA1,\r\n  H_K_NAZWA2,\r\n  H_K_ADRES1,\r\n"
      "  H_K_KODP,\r\n  H_K_MIASTO,\r\n  H_ZEZWOLENIE,\r\n  H_WAL_EXP,\r\n  H_KURS_EXP,\r\n  H_FX1,\r\n  H_FX2,\r\n"
      "  H_NIP,\r\n  H_ODB,\r\n  H_O_NAZWA1,\r\n  H_O_NAZWA2,\r\n  H_O_ADRES1,\r\n  H_O_KODP,\r\n  H_O_MIASTO,\r\n"
      "  H_O_ADRES2,\r\n  H_OPIS,\r\n  H_TOTAL,\r\n  H_RABAT,\r\n  H_VAT_R,\r\n  H_RABATO,\r\n  H_NARZUT,\r\n  "
      "H_VAT_N,\r\n"
      "  H_NARZUTO,\r\n  H_VAT,\r\n  H_ZAOKRAGLENIE,\r\n  H_TERMIN,\r\n  cast (H_TERMIN - 36163 as datetime) as "
      "TERMIN,\r\n"
      "  H_ROZLICZONO,\r\n  H_PLATNOSC,\r\n  H_SUMAWPLAT,\r\n  H_ROZNICE,\r\n  H_NZWROT,\r\n  H_RZWROT,\r\n"
      "  H_SZWROT,\r\n  H_KP,\r\n  H_OTWARTA,\r\n  H_USER,\r\n  H_FLAG1,\r\n  H_TAG,\r\n  H_DEK_ID,\r\n  H_DEK_KOD,\r\n"
      "  H_Y,\r\n  H_Z\r\n";
  struct Case {
    std::string sql;
    std::vector<sql::ParameterInfo> parameters;
    std::size_t columns;
  };
  const Case cases[] = {
      {"SELECT count(*) FROM grupy", {}, 1},
      {"SELECT \r\n  K_KOD,\r\n  K_GRUPA,\r\n  K_NAZWA1,\r\n  K_NAZWA2,\r\n  K_ADRES1,\r\n  K_ADRES2,\r\n"
       "  K_KODPOCZTOWY,\r\n  K_MIASTO,\r\n  K_TEL,\r\n  K_FAX,\r\n  K_TYTUL,\r\n  K_OSOBA,\r\n  K_UPUST,\r\n  "
       "K_LIMIT,\r\n"
       "  K_PRZELEW,\r\n  K_KREDYT,\r\n  K_CENY,\r\n  K_NIP\r\nfrom KONTRAH\r\nWHERE K_KOD = 'O''BRIEŃ'",
       {},
       18},
      {"SELECT TOP 10000\r\n  M_KOD,\r\n  M_GRUPA,\r\n  M_NAZWA,\r\n  M_CERTYFIKAT,\r\n  M_JM,\r\n  M_STAN, \r\n"
       "  M_STANMIN, \r\n  M_STANMAX, \r\n  M_CENA_D, \r\n  M_CENAZF, \r\n  M_CENAS1, \r\n  M_CENAS2,\r\n  M_CENAS3, "
       "\r\n"
       "  M_PO,\r\n  M_PO2,\r\n  M_FLAG1,\r\n  M_SWW\r\nFROM MATERIA\r\n\r\nWHERE M_KOD >@P1 \r\nORDER BY M_KOD",
       {{"@P1", kText}},
       17},
      {"SELECT\r\n  M_KOD\r\nFROM MATERIA", {}, 1},
      {"SELECT TOP 10000\r\n" + headers +
           "FROM TRANHEAD\r\nWHERE H_TYP IN (1, 2, 26)\r\n  AND H_OTWARTA = 0\r\n  AND (H_TYP <> 1 OR H_X <> '#') \r\n"
           "  AND H_ID > @P1\r\n  AND CAST (H_DATA - 36163 AS DATETIME) >= @P2\r\nORDER BY H_ID",
       {{"@P1", kInt}, {"@P2", kDate}},
       55},
      {"select TOP 10000\r\n" + items +
           ",F_L1, F_L2, F_L3, F_L4, F_L5, F_L6, F_L7, F_L8, F_L9\r\nfrom TRANELEM\r\n"
           "LEFT JOIN FAKTELEM ON E_ID = F_ID AND E_LP = F_LP\r\nwhere E_TYP in (1, 2, 26)\r\n  and E_LP >0\r\n"
           "  AND E_ID > @P1\r\n  AND E_ID <= @P2\r\n  AND CAST (E_DATA - 36163 AS DATETIME) >= @P3\r\nORDER BY E_ID, "
           "E_LP",
       {{"@P1", kInt}, {"@P2", kInt}, {"@P3", kDate}},
       31},
      {"select\r\n  E_ID,\r\n  E_LP,\r\n  cast (E_DATA - 36163 as datetime) as DATA,\r\n  E_CENAT,\r\n  E_RECEPTURA\r\n"
       "from TRANELEM\r\nwhere E_LP < -100\r\n  AND E_ID <= @P1\r\n  AND CAST (E_DATA - 36163 AS DATETIME) >= @P2",
       {{"@P1", kInt}, {"@P2", kDate}},
       5},
      {"SELECT H_ID, H_SUMAWPLAT FROM TRANHEAD\r\nWHERE H_TYP IN (1, 2, 26)\r\n  AND H_OTWARTA = 0\r\n"
       "  AND (H_TYP <> 1 OR H_X <> '#') \r\nORDER BY H_ID",
       {},
       2},
      {"SELECT TOP 10000\r\n" + headers +
           "FROM TRANHEAD\r\nWHERE H_TYP IN (5, 6, 12)\r\n  AND H_OTWARTA = 0\r\n  AND H_ID > @P1\r\n"
           "  AND CAST (H_DATA - 36163 AS DATETIME) >= @P2\r\nORDER BY H_ID",
       {{"@P1", kInt}, {"@P2", kDate}},
       55},
      {"select TOP 10000\r\n" + items +
           "from TRANELEM\r\nwhere E_TYP in (5, 6, 12)\r\n  AND E_LP >0\r\n  AND E_ID > @P1\r\n  AND E_ID <= @P2\r\n"
           "  AND CAST (E_DATA - 36163 AS DATETIME) >= @P3\r\nORDER BY E_ID, E_LP",
       {{"@P1", kInt}, {"@P2", kInt}, {"@P3", kDate}},
       22},
      {"SELECT\r\n  E_ID, E_LP\r\nFROM TRANELEM\r\nwhere E_TYP in (5, 6, 12)\r\n  AND E_LP >0\r\n"
       "  AND CAST (E_DATA - 36163 AS DATETIME) >= @P1",
       {{"@P1", kDate}},
       2},
      {"SELECT min(CAST(H_DATA - 36163 AS DATETIME)) AS MINTrN_DataDok,\r\n"
       "  max(CAST(H_DATA - 36163 AS DATETIME)) AS MAXTrN_DataDok\r\nFROM TRANHEAD\r\nWHERE H_TYP IN (1, 2, 26)",
       {},
       2},
      {"SELECT H_ID\r\nFROM TRANHEAD\r\nWHERE H_TYP IN (1, 2, 26)\r\n AND MONTH(CAST(H_DATA - 36163 AS DATETIME)) = 1 "
       "\r\n"
       " AND YEAR(CAST(H_DATA - 36163 AS DATETIME)) = 2024 ",
       {},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const auto t = Translate(c.sql, c.parameters);
    EXPECT_EQ(t.columns.size(), c.columns);
    sqlite3_stmt* stmt = nullptr;
    // Preparing is enough to show that every table, column and parameter name in the translation
    // exists in the schema.
    EXPECT_EQ(sqlite3_prepare_v2(db_, t.sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << t.sql;
    sqlite3_finalize(stmt);
  }
}

// The keyset condition of a page ("after this document and line") is an OR
// of ranges on one key; SQLite would sort every row after the key to keep the
// page's TOP. Rows are those of the condition alone, searched in key order.
TEST_F(TranslatorTest, KeysetPagesAreSearchedInKeyOrder) {
  // (2, -50) is excluded by E_LP < -100, so E_ID 2 has one row in the page.
  Exec(
      "INSERT INTO TRANELEM (E_ID, E_LP) VALUES (1, -101), (1, -102), (1, -103), (2, -101), (2, -50), (3, -101), "
      "(3, -102)");
  const ColumnType kInt{SqlType::kInt, 0};
  const std::string page =
      "SELECT TOP 3 E_ID, E_LP FROM TRANELEM WHERE E_LP < -100 AND (E_ID > @P1 OR (E_ID = @P2 AND E_LP > @P3)) "
      "AND E_ID <= @P4 ORDER BY E_ID, E_LP";
  const auto t = Translate(page, {{"@P1", kInt}, {"@P2", kInt}, {"@P3", kInt}, {"@P4", kInt}});

  sqlite3_stmt* plan = nullptr;
  // Column 3 of EXPLAIN QUERY PLAN is the text of each step.
  ASSERT_EQ(sqlite3_prepare_v2(db_, ("EXPLAIN QUERY PLAN " + t.sql).c_str(), -1, &plan, nullptr), SQLITE_OK) << t.sql;
  std::string steps;
  while (sqlite3_step(plan) == SQLITE_ROW) {
    steps += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)) + std::string("\n");
  }
  sqlite3_finalize(plan);
  // SQLite lists a TEMP B-TREE step when it sorts rows for ORDER BY. Without one, rows come in
  // index order and TOP can stop early.
  EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;

  struct Case {
    std::optional<int> after_id, same_id, after_line, last_id;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {1, 1, -103, 3, {"1|-102", "1|-101", "2|-101"}},
      {1, 1, -101, 3, {"2|-101", "3|-102", "3|-101"}},
      {0, 0, 0, 3, {"1|-103", "1|-102", "1|-101"}},
      {1, 1, -103, 1, {"1|-102", "1|-101"}},
      {3, 3, -101, 3, {}},
      {std::nullopt, 1, -102, 3, {"1|-101"}},  // the first branch matches nothing
      {2, std::nullopt, std::nullopt, 3, {"3|-102", "3|-101"}},
      {std::nullopt, std::nullopt, 1, 3, {}},
      {2, 1, -102, 3, {"1|-101", "3|-102", "3|-101"}},  // bounds out of order: the least one holds
  };
  for (const auto& c : cases) {
    const std::optional<int> values[] = {c.after_id, c.same_id, c.after_line, c.last_id};
    testing::Message trace;
    for (const auto& v : values) trace << (v ? std::to_string(*v) : "NULL") << " ";
    SCOPED_TRACE(trace);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, t.sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << t.sql;
    for (int k = 0; k < 4; ++k) {
      // Parameters are bound by name, so the test does not depend on where the translation places
      // them in its text.
      const int index = sqlite3_bind_parameter_index(stmt, ("@P" + std::to_string(k + 1)).c_str());
      if (values[k]) {
        sqlite3_bind_int(stmt, index, *values[k]);
      } else {
        sqlite3_bind_null(stmt, index);
      }
    }
    std::vector<std::string> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      rows.push_back(std::to_string(sqlite3_column_int(stmt, 0)) + "|" + std::to_string(sqlite3_column_int(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    EXPECT_EQ(rows, c.rows);
  }
}

// Where not every branch bounds the same whole-number key from below, the
// condition stays as written (a text key compares by its collation).
TEST_F(TranslatorTest, OtherConditionsStayAsWritten) {
  const ColumnType kInt{SqlType::kInt, 0}, kText{SqlType::kVarChar, 20};
  struct Case {
    const char* sql;
    std::vector<sql::ParameterInfo> parameters;
  };
  const Case cases[] = {
      {"SELECT K_KOD FROM KONTRAH WHERE K_KOD > @P1 OR K_KOD = @P2", {{"@P1", kText}, {"@P2", kText}}},
      {"SELECT E_ID FROM TRANELEM WHERE E_ID > @P1 OR E_LP = @P2", {{"@P1", kInt}, {"@P2", kInt}}},
      {"SELECT E_ID FROM TRANELEM WHERE E_ID < @P1 OR E_ID = @P2", {{"@P1", kInt}, {"@P2", kInt}}},
      {"SELECT E_ID FROM TRANELEM WHERE NOT (E_ID > @P1 OR E_ID = @P2)", {{"@P1", kInt}, {"@P2", kInt}}},
      {"SELECT E_ID FROM TRANELEM WHERE E_ID > E_LP OR E_ID = 2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const auto t = Translate(c.sql, c.parameters);
    // The test takes the absence of "min(" in the translation to mean the keyset rewrite was not
    // applied.
    EXPECT_EQ(t.sql.find("min("), std::string::npos) << t.sql;
  }
}

TEST_F(TranslatorTest, ErrorsMatchSqlServer) {
  struct Case {
    const char* sql;
    int number;
  };
  // Some cases must fail in ParseBatch and others in TranslateSelect. Either way, the SqlError's
  // number is compared.
  const Case cases[] = {
      {"SELECT EXTRACT(YEAR,  CAST(H_DATA - 36163 AS DATETIME)) FROM TRANHEAD", 195},
      {"SELECT NIEMA(1)", 195},
      {"SELECT * FROM TRANHEADX", 208},
      {"SELECT * FROM sys.TRANHEAD", 208},
      {"SELECT H_IDX FROM TRANHEAD", 207},
      {"SELECT K.H_ID FROM TRANHEAD", 4104},
      {"SELECT TRANHEAD.H_ID FROM TRANHEAD T", 4104},
      {"SELECT H_ID, count(*) FROM TRANHEAD", 8120},
      {"SELECT H_ID FROM TRANHEAD WHERE count(*) > 1", 147},
      {"SELECT @P1", 137},
      {"SELECT @@NIEMA", 137},
      {"SELECT *", 263},
      {"SELECT H_ID FROM TRANHEAD ORDER BY 2", 108},
      {"SELECT DISTINCT H_ID FROM TRANHEAD ORDER BY H_DATA", 145},
      {"SELECT 'a' - 'b'", 402},
      {"SELECT CAST(1 AS NIBY)", 243},
      {"SELECT H_ID FROM TRANHEAD WHERE H_ID", 4145},
      {"SELECT H_ID FROM TRANHEAD WHERE H_ID = = 1", 102},
      {"SELECT H_ID FROM", 156},
      {"SELECT H_ID FROM TRANHEAD WHERE", 156},
      {"INSERT INTO TRANHEAD (H_ID) VALUES (9)", 229},
      {"DROP TABLE TRANHEAD", 262},
      {"EXEC sp_who", 2812},
      {"SELECT 'abc", 105},
      {"SELECT H_ID FROM TRANHEAD UNION SELECT 1", kNotSupportedError},
      {"SELECT (SELECT 1)", kNotSupportedError},
      {"SET FOO ON", 195},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      const auto statements = sql::ParseBatch(c.sql, "FPPCS");
      for (const auto& s : statements) {
        // Only SELECTs are translated, so INSERT, DROP, EXEC and SET must already fail while
        // parsing.
        if (const auto* select = std::get_if<sql::SelectStatement>(&s)) sql::TranslateSelect(*select, *catalog_, {});
      }
      // Reached only when no statement raised a SqlError.
      ADD_FAILURE() << "accepted";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.Number(), c.number) << e.what();
    }
  }
}

TEST_F(TranslatorTest, ConversionErrorsAtRunTime) {
  struct Case {
    const char* sql;
    int number;
  };
  // These translate without error and fail only when SQLite runs them. Rows then throws the
  // decoded SqlError.
  const Case cases[] = {
      {"SELECT CAST(99999999 AS DATETIME)", 8115},
      {"SELECT CAST('30-02-2024' AS DATETIME)", 241},
      {"SELECT CAST('12a' AS INT)", 245},
      {"SELECT H_ID % 0 FROM TRANHEAD", 8134},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      Rows(c.sql);
      ADD_FAILURE() << "accepted";
    } catch (const SqlError& e) {
      EXPECT_EQ(e.Number(), c.number) << e.what();
    }
  }
}

// Day numbers as the stages read them, "CAST(H_DATA - 36163 AS DATETIME)",
// over the whole int range: a date within 1753-01-01 .. 9999-12-31 is read,
// any other fails the statement with an overflow, as on SQL Server (the
// lowest int already in the subtraction).
TEST_F(TranslatorTest, DayNumbersCastToDateTimeWithinItsRangeOnly) {
  constexpr const char* kDateTimeOverflow = "Arithmetic overflow error converting expression to data type datetime.";
  struct Case {
    int day_number;
    const char* date;   // year|month|day, or nullptr when the statement fails
    const char* error;  // its message
  };
  const Case cases[] = {
      {36163, "1900|1|1", nullptr},
      {0, "1800|12|28", nullptr},
      {-1, "1800|12|27", nullptr},
      {-17527, "1753|1|1", nullptr},
      {-17528, nullptr, kDateTimeOverflow},
      {2994626, "9999|12|31", nullptr},
      {2994627, nullptr, kDateTimeOverflow},
      {-1000000, nullptr, kDateTimeOverflow},
      {2147483647, nullptr, kDateTimeOverflow},
      {-2147483647 - 1, nullptr, "Arithmetic overflow error converting expression to data type int."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day_number);
    // The table is emptied first, so the statement sees exactly one row per case.
    Exec("DELETE FROM TRANHEAD; INSERT INTO TRANHEAD (H_ID, H_DATA) VALUES (1, " + std::to_string(c.day_number) + ")");
    const std::string sql =
        "SELECT YEAR(CAST(H_DATA - 36163 AS DATETIME)), MONTH(CAST(H_DATA - 36163 AS DATETIME)),"
        " DAY(CAST(H_DATA - 36163 AS DATETIME)) FROM TRANHEAD";
    try {
      const std::vector<std::string> rows = Rows(sql);
      if (c.date == nullptr) {
        ADD_FAILURE() << "accepted: " << (rows.empty() ? "no row" : rows[0]);
      } else {
        EXPECT_EQ(rows, std::vector<std::string>{c.date});
      }
    } catch (const SqlError& e) {
      EXPECT_EQ(c.date, nullptr) << e.what();
      EXPECT_EQ(e.Number(), 8115) << e.what();
      // For a case that expects a date, this compares against an empty text, so the unexpected
      // message is shown in the failure.
      EXPECT_STREQ(e.what(), c.error ? c.error : "");
    }
  }
}

TEST(ParameterDeclarations, DriverDeclarationsAreRead) {
  const auto d =
      sql::ParseParameterDeclarations("@P1 int,@P2 varchar(8000),@P3 datetime2,@P4 nvarchar(max),@P5 datetime");
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].type, (ColumnType{SqlType::kInt, 0}));
  EXPECT_EQ(d[1].type, (ColumnType{SqlType::kVarChar, 8000}));
  EXPECT_EQ(d[2].type.type, SqlType::kDateTime);
  // nvarchar(max) is read as length 4000, while varchar(8000) keeps its declared length.
  EXPECT_EQ(d[3].type, (ColumnType{SqlType::kNVarChar, 4000}));
  EXPECT_EQ(d[4].name, "@P5");
}

}  // namespace
}  // namespace zv::standin
