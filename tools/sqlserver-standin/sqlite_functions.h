#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>

#include "tools/sqlserver-standin/sql_error.h"

// SQL Server semantics inside SQLite: the collation of the served database and
// the functions the translated statements call (conversions with SQL Server's
// rules and errors, date parts, Polish-aware case mapping, checked division).
namespace zv::standin {

// Name of the collation that compares as Polish_CI_AS: ICU Polish rules,
// case-insensitive, accent-sensitive, trailing spaces ignored.
inline constexpr const char* kCollationName = "POLISH_CI_AS";

// Registers the collation and the zv_* functions on a connection.
void RegisterSqlServerFunctions(sqlite3* db);

// Functions report SQL Server errors through SQLite's error text as
// "number|message"; this turns such a text back into the error.
std::optional<SqlError> DecodeFunctionError(const std::string& sqlite_message);

}  // namespace zv::standin
