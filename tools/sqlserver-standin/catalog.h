#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "tools/sqlserver-standin/sql_types.h"

// The tables of the served database and the SQL Server type of each column,
// read once from the declared column types of the SQLite file.
namespace zv::standin {

struct CatalogColumn {
  std::string name;
  ColumnType type;
};

struct CatalogTable {
  std::string name;
  std::vector<CatalogColumn> columns;

  const CatalogColumn* Find(std::string_view column) const;
};

class Catalog {
 public:
  // Throws std::runtime_error naming every column whose declared type is not
  // one this server can send.
  static Catalog Load(sqlite3* db);

  const CatalogTable* Find(std::string_view table) const;

 private:
  std::vector<CatalogTable> tables_;
};

}  // namespace zv::standin
