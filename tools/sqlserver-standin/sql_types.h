#pragma once

#include <optional>
#include <string>
#include <string_view>

// The SQL Server data types this server stores, computes and sends.
namespace zv::standin {

enum class SqlType {
  kBit,
  kTinyInt,
  kSmallInt,
  kInt,
  kBigInt,
  kReal,
  kFloat,
  kMoney,
  kDateTime,
  kChar,
  kVarChar,
  kNChar,
  kNVarChar,
};

struct ColumnType {
  SqlType type = SqlType::kInt;
  int length = 0;  // characters, for the text types

  bool operator==(const ColumnType&) const = default;
};

bool IsText(SqlType t);
bool IsInteger(SqlType t);
bool IsNational(SqlType t);
// The type SQL Server gives the result of combining two values (its precedence order).
ColumnType Dominant(ColumnType a, ColumnType b);

// Parses a declared type such as "int", "VARCHAR(20)", "nvarchar (40)".
std::optional<ColumnType> ParseTypeName(std::string_view declared);
std::string TypeName(ColumnType t);

// Texts at most this long are sent with their declared length; longer ones are cut.
inline constexpr int kMaxVarChar = 8000;
inline constexpr int kMaxNVarChar = 4000;

}  // namespace zv::standin
