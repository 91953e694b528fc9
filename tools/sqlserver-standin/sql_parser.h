#pragma once

#include <string_view>
#include <vector>

#include "tools/sqlserver-standin/sql_ast.h"

namespace zv::standin::sql {

// Parses a whole batch. Syntax errors raise SqlError with SQL Server's numbers
// (102, 156); statements that would write raise the permission errors a
// read-only login gets (229, 262); valid T-SQL beyond this server's subset
// raises a "not supported" error. `database` names the database in messages.
std::vector<Statement> ParseBatch(std::string_view batch, std::string_view database);

// Parses the declaration list of a parameterised statement ("@P1 int,@P2 nvarchar(4000)").
struct ParameterDeclaration {
  std::string name;  // with the leading @
  ColumnType type;
};
std::vector<ParameterDeclaration> ParseParameterDeclarations(std::string_view declarations);

}  // namespace zv::standin::sql
