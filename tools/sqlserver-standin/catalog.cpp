/*
 * Reads the table and view names of an open SQLite database and, for each, its columns with the
 * declared type parsed into a ColumnType, then serves case-insensitive lookups of tables and of
 * columns within a table. Loading collects every column whose type does not parse and throws once,
 * naming all of them, instead of stopping at the first.
 */
#include "tools/sqlserver-standin/catalog.h"

#include <stdexcept>

#include "tools/sqlserver-standin/sql_lexer.h"

namespace zv::standin {
namespace {

// Finalizes its prepared statement on every exit path, including the throws in Load; Text gives an
// empty string for a NULL column.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("reading the database schema: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  std::string Text(int column) const {
    const auto* t = sqlite3_column_text(stmt, column);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
};

}  // namespace

const CatalogColumn* CatalogTable::Find(std::string_view column) const {
  for (const auto& c : columns) {
    if (sql::EqualsIgnoreCase(c.name, column)) return &c;
  }
  return nullptr;
}

Catalog Catalog::Load(sqlite3* db) {
  Catalog catalog;
  std::string problems;
  // Internal sqlite tables are skipped, and ordering by name fixes the order in which Find
  // searches.
  Statement tables(
      db, "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite%' ORDER BY name");
  while (sqlite3_step(tables.stmt) == SQLITE_ROW) {
    CatalogTable table{tables.Text(0), {}};
    std::string quoted;
    for (char c : table.name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    Statement columns(db, "PRAGMA table_info(\"" + quoted + "\")");
    while (sqlite3_step(columns.stmt) == SQLITE_ROW) {
      // table_info rows carry the column name at index 1 and the declared type text at index 2.
      const std::string name = columns.Text(1);
      const std::string declared = columns.Text(2);
      const auto type = ParseTypeName(declared);
      if (!type) {
        problems += "\n  " + table.name + "." + name + ": '" + declared + "'";
        continue;
      }
      table.columns.push_back({name, *type});
    }
    catalog.tables_.push_back(std::move(table));
  }
  if (!problems.empty()) {
    throw std::runtime_error(
        "columns with a type the stand-in cannot serve (use int, bigint, smallint, tinyint, bit, "
        "float, real, money, datetime, char(n), varchar(n), nchar(n), nvarchar(n)):" +
        problems);
  }
  return catalog;
}

// Linear, case-insensitive search; when two names differ only in case, the first in name order
// wins.
const CatalogTable* Catalog::Find(std::string_view table) const {
  for (const auto& t : tables_) {
    if (sql::EqualsIgnoreCase(t.name, table)) return &t;
  }
  return nullptr;
}

}  // namespace zv::standin
