/*
 * Creates a SQLite file for one bulk write and inserts rows into it through prepared statements.
 * SqliteDatabase owns the connection and runs plain SQL. An InsertStatement keeps a reference to
 * that database and must not outlive it; it prepares one INSERT, binds values by column name
 * through Set, and runs and resets the statement on Insert. Checked SQLite failures are thrown as
 * std::runtime_error with SQLite's message, and an unknown column as std::logic_error.
 */
#include "tools/fppcs-dataset/sqlite_writer.h"

#include <cstdio>
#include <stdexcept>

namespace zv::dataset {

SqliteDatabase::SqliteDatabase(const std::string& path) {
  // A leftover file is deleted first so the new database starts empty; the result is ignored
  // because a missing file is the usual case.
  std::remove(path.c_str());
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // The message is copied before closing, because closing frees the handle it comes from; with
    // no handle at all, opening could not even allocate one.
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot create " + path + ": " + message);
  }
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

void SqliteDatabase::Execute(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw std::runtime_error("SQLite: " + message);
  }
}

InsertStatement::InsertStatement(SqliteDatabase& db, std::string_view table,
                                 std::initializer_list<std::string_view> columns)
    : db_(db), table_(table), columns_(columns.begin(), columns.end()) {
  // For columns {a, b} on table t this builds INSERT INTO t (a, b) VALUES (?, ?), with the names
  // pasted in as given; parameter numbers start at 1, so a binds to 1 and b to 2.
  std::string sql = "INSERT INTO " + table_ + " (";
  std::string values;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    sql += (i ? ", " : "") + columns_[i];
    values += i ? ", ?" : "?";
    // The keys view the strings held in columns_, which is not changed after this loop; a repeated
    // column name keeps its first number.
    index_.emplace(columns_[i], static_cast<int>(i + 1));
  }
  sql += ") VALUES (" + values + ")";
  Check(sqlite3_prepare_v2(db_.Handle(), sql.c_str(), -1, &statement_, nullptr));
}

InsertStatement::~InsertStatement() { sqlite3_finalize(statement_); }

int InsertStatement::Index(std::string_view column) const {
  auto it = index_.find(column);
  if (it == index_.end()) throw std::logic_error(table_ + " has no column " + std::string(column));
  return it->second;
}

void InsertStatement::Check(int rc) const {
  if (rc != SQLITE_OK && rc != SQLITE_DONE)
    throw std::runtime_error("SQLite (" + table_ + "): " + sqlite3_errmsg(db_.Handle()));
}

InsertStatement& InsertStatement::Set(std::string_view column, std::int64_t value) {
  Check(sqlite3_bind_int64(statement_, Index(column), value));
  return *this;
}

InsertStatement& InsertStatement::Set(std::string_view column, double value) {
  Check(sqlite3_bind_double(statement_, Index(column), value));
  return *this;
}

InsertStatement& InsertStatement::Set(std::string_view column, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away right after
  // Set.
  Check(sqlite3_bind_text(statement_, Index(column), value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
  return *this;
}

void InsertStatement::Insert() {
  Check(sqlite3_step(statement_));
  // Resetting and clearing the bindings is what makes each column not Set for the next row go in
  // as NULL; rows_ counts only steps that passed Check.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  ++rows_;
}

}  // namespace zv::dataset
