#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/sqlserver-standin/sql_types.h"

// The parsed form of the T-SQL statements this server understands.
namespace zv::standin::sql {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind {
  kInteger,  // text: the digits
  kDecimal,  // text: the number as written
  kString,   // text: the value; national: N'...'
  kNull,
  kColumn,    // qualifier (may be empty) and text: the column name
  kVariable,  // text: "@name"
  kGlobal,    // text: "@@name"
  kUnary,     // text: "-", "+" or "~"; args[0]
  kBinary,    // text: "+", "-", "*", "/", "%", "&", "|", "^"; args[0], args[1]
  kCompare,   // text: "=", "<>", "<", ">", "<=", ">="; args[0], args[1]
  kAnd,
  kOr,
  kNot,
  kIn,        // args[0] IN (args[1..]); negated
  kBetween,   // args[0] BETWEEN args[1] AND args[2]; negated
  kIsNull,    // args[0] IS [NOT] NULL; negated
  kLike,      // args[0] LIKE args[1]; negated
  kFunction,  // text: name as written; args; star for COUNT(*); distinct
  kCast,      // CAST(args[0] AS cast_type) and CONVERT(cast_type, args[0])
};

struct Expr {
  ExprKind kind = ExprKind::kNull;
  std::string text;
  std::string qualifier;
  bool national = false;
  bool negated = false;
  bool star = false;
  bool distinct = false;
  ColumnType cast_type;
  std::vector<ExprPtr> args;
  std::size_t position = 0;
};

struct SelectItem {
  ExprPtr expr;  // null for * and t.*
  std::string alias;
  std::string star_table;  // for t.*
};

struct TableRef {
  std::string database;  // empty when not written
  std::string schema;    // empty when not written
  std::string name;
  std::string alias;
  std::size_t position = 0;
};

enum class JoinKind { kInner, kLeft, kRight, kFull, kCross };

struct Join {
  JoinKind kind = JoinKind::kInner;
  TableRef table;
  ExprPtr on;
};

struct OrderItem {
  ExprPtr expr;
  bool descending = false;
};

struct SelectStatement {
  ExprPtr top;
  bool distinct = false;
  std::vector<SelectItem> items;
  std::optional<TableRef> from;
  std::vector<Join> joins;
  ExprPtr where;
  std::vector<ExprPtr> group_by;
  ExprPtr having;
  std::vector<OrderItem> order_by;
};

// SET option value: accepted and remembered where it matters (NOCOUNT, FMTONLY).
struct SetStatement {
  std::string option;  // upper case; "TRANSACTION ISOLATION LEVEL" for that form
  std::string value;   // upper case, words joined by one space
};

struct UseStatement {
  std::string database;
};

enum class TransactionAction { kBegin, kCommit, kRollback };

struct TransactionStatement {
  TransactionAction action = TransactionAction::kBegin;
  // IF @@TRANCOUNT > 0 COMMIT/ROLLBACK: nothing happens outside a transaction.
  bool only_if_open = false;
};

using Statement = std::variant<SelectStatement, SetStatement, UseStatement, TransactionStatement>;

}  // namespace zv::standin::sql
