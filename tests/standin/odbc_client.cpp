/*
 * Wraps the ODBC C API for the tests, passing every return code to Check, which turns an error
 * into an OdbcError carrying the first diagnostic record. OdbcConnection owns an environment
 * handle and a connection handle. OdbcStatement allocates a statement handle on that connection
 * and keeps its bound parameters' buffers and length indicators alive until it is destroyed. A
 * statement is prepared or run directly, then read as text with Fetch or FetchAll. FetchAll closes
 * the cursor, so a prepared statement can run again with its parameters still bound.
 */
#include "tests/standin/odbc_client.h"

#include <cstring>

namespace zv::test {

void Check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, const char* what) {
  // SQL_SUCCESS_WITH_INFO passes SQL_SUCCEEDED, and SQL_NO_DATA is accepted too, so an empty
  // result or the end of a column is not an error.
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
  SQLCHAR state[6] = {0};
  SQLCHAR text[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  std::string message = std::string(what) + " failed";
  // Only a complete first record replaces the text. If none is returned or it comes back
  // truncated, the message stays "<what> failed" and the state stays empty.
  if (SQLGetDiagRec(handle_type, handle, 1, state, &native, text, sizeof text, &length) == SQL_SUCCESS) {
    message = reinterpret_cast<char*>(text);
  }
  throw OdbcError(message, reinterpret_cast<char*>(state), native);
}

OdbcConnection::OdbcConnection(const std::string& connection_string) {
  Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_HANDLE_ENV, env_, "SQLAllocHandle(ENV)");
  // The ODBC version must be set on the environment before a connection handle can be allocated
  // from it.
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  // A failed allocation leaves its diagnostics on the handle it was made from, so this call is
  // checked against env_.
  Check(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_HANDLE_ENV, env_, "SQLAllocHandle(DBC)");
  SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
  try {
    Check(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection_string.c_str())),
                           SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc_, "SQLDriverConnect");
    connected_ = true;
  } catch (...) {
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    throw;
  }
}

OdbcConnection::~OdbcConnection() {
  if (connected_) SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

Result OdbcConnection::Query(const std::string& sql) {
  OdbcStatement stmt(*this);
  stmt.ExecuteDirect(sql);
  return stmt.FetchAll();
}

OdbcStatement::OdbcStatement(OdbcConnection& connection) {
  Check(SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &stmt_), SQL_HANDLE_DBC, connection.Handle(),
        "SQLAllocHandle(STMT)");
}

OdbcStatement::~OdbcStatement() { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }

void OdbcStatement::Prepare(const std::string& sql) {
  Check(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS), SQL_HANDLE_STMT, stmt_,
        "SQLPrepare");
}

void OdbcStatement::Bind(int index, SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN size, void* data, SQLLEN length) {
  // A deque keeps existing elements in place when one is appended, so the pointers handed to the
  // driver stay valid for every later execution.
  lengths_.push_back(length);
  Check(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT, c_type, sql_type, size, 0, data,
                         static_cast<SQLLEN>(buffers_.empty() ? 0 : buffers_.back().size()), &lengths_.back()),
        SQL_HANDLE_STMT, stmt_, "SQLBindParameter");
}

void OdbcStatement::BindInt(int index, int value) {
  buffers_.emplace_back(sizeof(SQLINTEGER));
  std::memcpy(buffers_.back().data(), &value, sizeof value);
  Bind(index, SQL_C_SLONG, SQL_INTEGER, 0, buffers_.back().data(), 0);
}

void OdbcStatement::BindText(int index, const std::string& utf8) {
  buffers_.emplace_back(utf8.begin(), utf8.end());
  // The terminator is in the buffer but not in the length: "abc" binds 3 bytes in a 4-byte buffer.
  buffers_.back().push_back('\0');
  // The column size is at least 1, so an empty string binds as a one-character varchar with length
  // 0.
  Bind(index, SQL_C_CHAR, SQL_VARCHAR, std::max<SQLULEN>(1, utf8.size()), buffers_.back().data(),
       static_cast<SQLLEN>(utf8.size()));
}

void OdbcStatement::BindTimestamp(int index, int year, int month, int day, int hour, int minute, int second) {
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(year);
  ts.month = static_cast<SQLUSMALLINT>(month);
  ts.day = static_cast<SQLUSMALLINT>(day);
  ts.hour = static_cast<SQLUSMALLINT>(hour);
  ts.minute = static_cast<SQLUSMALLINT>(minute);
  ts.second = static_cast<SQLUSMALLINT>(second);
  buffers_.emplace_back(sizeof ts);
  std::memcpy(buffers_.back().data(), &ts, sizeof ts);
  // 23 is the length of the text form yyyy-mm-dd hh:mm:ss.fff.
  Bind(index, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, buffers_.back().data(), 0);
}

void OdbcStatement::BindNull(int index) {
  // The one-byte buffer gives the driver a non-null pointer, and the SQL_NULL_DATA indicator marks
  // the value as NULL.
  buffers_.emplace_back(1);
  Bind(index, SQL_C_SLONG, SQL_INTEGER, 0, buffers_.back().data(), SQL_NULL_DATA);
}

int OdbcStatement::ColumnCount() {
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(stmt_, &count), SQL_HANDLE_STMT, stmt_, "SQLNumResultCols");
  return count;
}

void OdbcStatement::ExecuteDirect(const std::string& sql) {
  Check(SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS), SQL_HANDLE_STMT,
        stmt_, "SQLExecDirect");
}

void OdbcStatement::Execute() { Check(SQLExecute(stmt_), SQL_HANDLE_STMT, stmt_, "SQLExecute"); }

bool OdbcStatement::Fetch(Row& row) {
  const SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) return false;
  Check(rc, SQL_HANDLE_STMT, stmt_, "SQLFetch");
  SQLSMALLINT count = 0;
  SQLNumResultCols(stmt_, &count);
  // Every column starts as null, so a reused Row carries nothing over and a NULL column needs no
  // further step.
  row.assign(static_cast<std::size_t>(count), std::nullopt);
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    std::string value;
    char chunk[4096];
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN got = SQLGetData(stmt_, c, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
      if (got == SQL_NO_DATA) break;
      Check(got, SQL_HANDLE_STMT, stmt_, "SQLGetData");
      if (indicator == SQL_NULL_DATA) break;
      // A truncated piece holds 4095 characters plus its terminator. A 10000-byte value arrives as
      // 4095, 4095, then SQL_SUCCESS with indicator 1810.
      const std::size_t n = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk)
                                ? sizeof chunk - 1
                                : static_cast<std::size_t>(indicator);
      value.append(chunk, n);
      if (got == SQL_SUCCESS) {
        row[c - 1] = value;
        break;
      }
      // The value so far is stored after each piece, so a column whose next call gives SQL_NO_DATA
      // keeps what was read.
      row[c - 1] = value;
    }
  }
  return true;
}

Result OdbcStatement::FetchAll() {
  Result result;
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(stmt_, &count), SQL_HANDLE_STMT, stmt_, "SQLNumResultCols");
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    Check(SQLDescribeCol(stmt_, c, name, sizeof name, &name_length, &type, &size, &digits, &nullable), SQL_HANDLE_STMT,
          stmt_, "SQLDescribeCol");
    result.columns.emplace_back(reinterpret_cast<char*>(name));
    result.types.push_back(type);
  }
  Row row;
  while (count > 0 && Fetch(row)) result.rows.push_back(row);
  // SQL_CLOSE discards the rest of the result but keeps parameter bindings, so Execute can run the
  // prepared statement again.
  Close();
  return result;
}

void OdbcStatement::Close() { SQLFreeStmt(stmt_, SQL_CLOSE); }

}  // namespace zv::test
