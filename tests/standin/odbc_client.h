#pragma once

#include <sql.h>
#include <sqlext.h>

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A small ODBC client for the stand-in tests: just enough of the API to
// connect, run statements with bound parameters and read results as text.
namespace zv::test {

class OdbcError : public std::runtime_error {
 public:
  OdbcError(const std::string& message, std::string sqlstate, int native)
      : std::runtime_error(message), sqlstate_(std::move(sqlstate)), native_(native) {}
  const std::string& SqlState() const { return sqlstate_; }
  int Native() const { return native_; }

 private:
  std::string sqlstate_;
  int native_;
};

using Row = std::vector<std::optional<std::string>>;

struct Result {
  std::vector<std::string> columns;
  std::vector<SQLSMALLINT> types;  // SQL_INTEGER, SQL_VARCHAR, ...
  std::vector<Row> rows;
};

class OdbcStatement;

class OdbcConnection {
 public:
  explicit OdbcConnection(const std::string& connection_string);
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  Result Query(const std::string& sql);
  SQLHDBC Handle() const { return dbc_; }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

class OdbcStatement {
 public:
  explicit OdbcStatement(OdbcConnection& connection);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  void Prepare(const std::string& sql);
  // Parameters are numbered from 1 and stay bound for every later execution.
  void BindInt(int index, int value);
  void BindText(int index, const std::string& utf8);
  void BindTimestamp(int index, int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  void BindNull(int index);

  // Columns of the result the statement will give (asked before executing it).
  int ColumnCount();

  void ExecuteDirect(const std::string& sql);
  void Execute();
  // Reads the next row of the current result; false at its end.
  bool Fetch(Row& row);
  Result FetchAll();
  void Close();

 private:
  void Bind(int index, SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLULEN size, void* data, SQLLEN length);

  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::deque<std::vector<char>> buffers_;
  std::deque<SQLLEN> lengths_;
};

// Throws OdbcError with the first diagnostic record when rc is an error.
void Check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, const char* what);

}  // namespace zv::test
