// The T-SQL translator of the stand-in, run in-process against SQLite.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "tools/sqlserver-standin/catalog.h"
#include "tools/sqlserver-standin/sql_error.h"
#include "tools/sqlserver-standin/sql_parser.h"
#include "tools/sqlserver-standin/sql_translator.h"
#include "tools/sqlserver-standin/sqlite_functions.h"

namespace zv::standin {
namespace {

class TranslatorTest : public ::testing::Test {
 protected:
  TranslatorTest() {
    sqlite3_open(":memory:", &db_);
    RegisterSqlServerFunctions(db_);
    std::ifstream in(ZV_STANDIN_SCHEMA);
    std::stringstream schema;
    schema << in.rdbuf();
    Exec(schema.str());
    Exec("INSERT INTO KONTRAH (K_KOD, K_NAZWA1, K_PRZELEW, K_LIMIT) VALUES ('a', 'Ala', 7, 2.5), ('B', NULL, 3, 1);"
         "INSERT INTO TRANHEAD (H_ID, H_TYP, H_DATA) VALUES (1, 2, 81467), (2, 2, 81500), (3, 5, 81467);");
    catalog_ = std::make_unique<Catalog>(Catalog::Load(db_));
  }
  ~TranslatorTest() override { sqlite3_close(db_); }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }

  sql::Translation Translate(const std::string& text, const std::vector<sql::ParameterInfo>& parameters = {}) {
    const auto statements = sql::ParseBatch(text, "FPPCS");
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
        const auto* v = sqlite3_column_text(stmt, c);
        row += (c ? "|" : "") + (v ? std::string(reinterpret_cast<const char*>(v)) : "NULL");
      }
      rows.push_back(row);
    }
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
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
  const std::vector<std::pair<std::string, SqlType>> expected = {
      {"H_ID", SqlType::kInt},        {"data", SqlType::kDateTime}, {"H_TOTAL", SqlType::kMoney},
      {"K_NAZWA1", SqlType::kVarChar}, {"N", SqlType::kInt},         {"", SqlType::kInt}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(t.columns[i].name, expected[i].first);
    EXPECT_EQ(t.columns[i].type.type, expected[i].second) << i;
  }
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

TEST_F(TranslatorTest, ErrorsMatchSqlServer) {
  struct Case {
    const char* sql;
    int number;
  };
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
        if (const auto* select = std::get_if<sql::SelectStatement>(&s)) sql::TranslateSelect(*select, *catalog_, {});
      }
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

TEST(ParameterDeclarations, DriverDeclarationsAreRead) {
  const auto d = sql::ParseParameterDeclarations("@P1 int,@P2 varchar(8000),@P3 datetime2,@P4 nvarchar(max),@P5 datetime");
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].type, (ColumnType{SqlType::kInt, 0}));
  EXPECT_EQ(d[1].type, (ColumnType{SqlType::kVarChar, 8000}));
  EXPECT_EQ(d[2].type.type, SqlType::kDateTime);
  EXPECT_EQ(d[3].type, (ColumnType{SqlType::kNVarChar, 4000}));
  EXPECT_EQ(d[4].name, "@P5");
}

}  // namespace
}  // namespace zv::standin
