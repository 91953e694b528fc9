/*
 * Times a full read of each source table through ODBC. After one connection, each table gets a
 * SELECT * whose columns are bound column-wise into arrays of kBlockRows rows. The rows are then
 * fetched block by block until a fetch no longer succeeds, and counted from the rows-fetched
 * value. BindingOf chooses each column's binding from its SQL type and size, so the fetch moves
 * data in the same shape as the importer's reader. A failed connect, execute or bind throws with
 * the driver's first diagnostic text.
 */
#include "bench/raw/source_read.h"

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <chrono>
#include <stdexcept>

#include "source/fetched_rows.h"

namespace zv::bench {
namespace {

// Returns on success or success-with-info; otherwise it reads the first diagnostic record of the
// handle and throws its text prefixed with `what`. The state and native code are fetched but not
// put in the message.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(rc)) return;
  std::array<SQLCHAR, 6> state{};
  std::array<SQLCHAR, 512> text{};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state.data(), &native, text.data(), static_cast<SQLSMALLINT>(text.size()), &length);
  throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<const char*>(text.data()));
}

// The tables of the phases, as the phases name them.
const std::array<const char*, 4> kTables = {"MATERIA", "KONTRAH", "TRANHEAD", "TRANELEM"};

// Rows per fetch: each bound column holds this many values and this many indicators.
constexpr SQLULEN kBlockRows = 1000;

}  // namespace

std::vector<ReadTable> ReadSourceTables(const std::string& connection_string) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  // ODBC 3 behaviour is declared on the environment before any connection handle is allocated from
  // it.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  Check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection_string.c_str())),
                         SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
        SQL_HANDLE_DBC, dbc, "connect");
  std::vector<ReadTable> results;
  for (const char* table : kTables) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    ReadTable result{table};
    const auto start = std::chrono::steady_clock::now();
    const std::string sql = std::string("SELECT * FROM ") + table;
    Check(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS), SQL_HANDLE_STMT,
          stmt, table);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    // Bound as the importer's reader binds them: numbers and dates as
    // themselves, texts as UTF-16 (the driver converts them from the code page).
    std::vector<ColumnBinding> bindings;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      SQLSMALLINT sql_type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      // Only the SQL type and column size choose the binding; the name, digits and nullability are
      // not used.
      SQLDescribeCol(stmt, c, nullptr, 0, nullptr, &sql_type, &size, &digits, &nullable);
      bindings.push_back(BindingOf(sql_type, size));
    }
    std::vector<std::vector<unsigned char>> data(bindings.size());
    // Each column gets one length/indicator slot per row of the block.
    std::vector<std::vector<SQLLEN>> indicators(bindings.size(), std::vector<SQLLEN>(kBlockRows));
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlockRows), 0);
    // The driver writes each block's row count into fetched, and the last block may hold fewer
    // than kBlockRows rows.
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (std::size_t c = 0; c < bindings.size(); ++c) {
      // Column-wise binding: column c's buffer holds kBlockRows values of bindings[c].width bytes
      // each, and that width is passed as the buffer length so the driver steps by it. For
      // example, width 8 gives an 8000-byte buffer.
      data[c].resize(bindings[c].width * kBlockRows);
      Check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), bindings[c].c_type, data[c].data(),
                       static_cast<SQLLEN>(bindings[c].width), indicators[c].data()),
            SQL_HANDLE_STMT, stmt, "SQLBindCol");
    }
    while (SQL_SUCCEEDED(SQLFetch(stmt))) result.rows += static_cast<long>(fetched);
    // The time covers the execute, describe, bind and every fetch, but not the statement's
    // allocation or release.
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    results.push_back(result);
  }
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return results;
}

}  // namespace zv::bench
