#pragma once

#include <string>
#include <vector>

#include "tools/sqlserver-standin/catalog.h"
#include "tools/sqlserver-standin/sql_ast.h"
#include "tools/sqlserver-standin/tds_tokens.h"

// Turns a parsed SELECT into an SQLite statement with SQL Server's semantics
// (collation of texts, integer division, datetime conversions, its errors)
// and describes its result columns in SQL Server types.
namespace zv::standin::sql {

struct ParameterInfo {
  std::string name;  // "@P1", as the client names it
  ColumnType type;
};

// Values that belong to the session, such as @@SPID or DB_NAME(), are bound as
// SQLite parameters named kGlobalPrefix + the upper-case name without "@@".
inline constexpr const char* kGlobalPrefix = ":zv_global_";

struct Translation {
  std::string sql;
  std::vector<tds::ResultColumn> columns;
  std::vector<std::string> globals;  // names bound from the session, e.g. "SPID", "DB_NAME"
};

// Throws SqlError as SQL Server would for the same statement (unknown table 208,
// unknown column 207, ambiguous column 209, unknown function 195, ...).
Translation TranslateSelect(const SelectStatement& select, const Catalog& catalog,
                            const std::vector<ParameterInfo>& parameters);

// The type of a session value, or nothing when SQL Server has no such @@name.
std::optional<ColumnType> GlobalType(const std::string& upper_name);

}  // namespace zv::standin::sql
