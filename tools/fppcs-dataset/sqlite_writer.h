#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zv::dataset {

// A SQLite database file opened for one bulk write.
class SqliteDatabase {
 public:
  // Creates the file (an existing file is replaced).
  explicit SqliteDatabase(const std::string& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  void Execute(const std::string& sql);
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// A prepared INSERT into one table; columns are set by name and every column not
// set for a row is inserted as NULL.
class InsertStatement {
 public:
  InsertStatement(SqliteDatabase& db, std::string_view table, std::initializer_list<std::string_view> columns);
  ~InsertStatement();
  InsertStatement(const InsertStatement&) = delete;
  InsertStatement& operator=(const InsertStatement&) = delete;

  InsertStatement& Set(std::string_view column, std::int64_t value);
  InsertStatement& Set(std::string_view column, int value) { return Set(column, std::int64_t{value}); }
  InsertStatement& Set(std::string_view column, double value);
  InsertStatement& Set(std::string_view column, std::string_view value);
  InsertStatement& Set(std::string_view column, const char* value) { return Set(column, std::string_view(value)); }
  InsertStatement& Set(std::string_view column, const std::string& value) {
    return Set(column, std::string_view(value));
  }

  // Inserts the row and clears the values for the next one.
  void Insert();
  std::int64_t RowsInserted() const { return rows_; }

 private:
  int Index(std::string_view column) const;
  void Check(int rc) const;

  SqliteDatabase& db_;
  std::string table_;
  sqlite3_stmt* statement_ = nullptr;
  std::unordered_map<std::string_view, int> index_;
  std::vector<std::string> columns_;
  std::int64_t rows_ = 0;
};

}  // namespace zv::dataset
