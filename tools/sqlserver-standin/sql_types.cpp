/*
 * Maps SQL Server type names to this server's SqlType values and back, and decides the result type
 * when two values meet. ParseTypeName normalizes a declared name, splits off an optional character
 * length and looks up the base name in a table. TypeName gives back the bare name without any
 * length. Dominant joins two texts into a variable-length text and otherwise picks by the
 * precedence ranking below.
 */
#include "tools/sqlserver-standin/sql_types.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zv::standin {

bool IsText(SqlType t) {
  return t == SqlType::kChar || t == SqlType::kVarChar || t == SqlType::kNChar || t == SqlType::kNVarChar;
}

bool IsInteger(SqlType t) {
  return t == SqlType::kBit || t == SqlType::kTinyInt || t == SqlType::kSmallInt || t == SqlType::kInt ||
         t == SqlType::kBigInt;
}

bool IsNational(SqlType t) { return t == SqlType::kNChar || t == SqlType::kNVarChar; }

namespace {

// Higher wins, as in SQL Server's data type precedence.
int Precedence(SqlType t) {
  switch (t) {
    case SqlType::kDateTime: return 12;
    case SqlType::kFloat: return 11;
    case SqlType::kReal: return 10;
    case SqlType::kMoney: return 9;
    case SqlType::kBigInt: return 8;
    case SqlType::kInt: return 7;
    case SqlType::kSmallInt: return 6;
    case SqlType::kTinyInt: return 5;
    case SqlType::kBit: return 4;
    case SqlType::kNVarChar: return 3;
    case SqlType::kNChar: return 2;
    case SqlType::kVarChar: return 1;
    case SqlType::kChar: return 0;
  }
  // Reached only for a value outside the enumerators.
  return 0;
}

// Besides lowering case it drops every whitespace character, so "NVarChar (40)" becomes
// "nvarchar(40)".
std::string Lower(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (!std::isspace(static_cast<unsigned char>(c)))
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

}  // namespace

ColumnType Dominant(ColumnType a, ColumnType b) {
  // Two texts give nvarchar if either is national, else varchar, with the longer length: char(10)
  // and nvarchar(4) give nvarchar(10).
  if (IsText(a.type) && IsText(b.type)) {
    const SqlType t = IsNational(a.type) || IsNational(b.type) ? SqlType::kNVarChar : SqlType::kVarChar;
    return {t, std::max(a.length, b.length)};
  }
  // Otherwise the higher rank wins and a tie keeps a; int against varchar(20) gives int with its
  // own length 0, since every text ranks below every number.
  return Precedence(a.type) >= Precedence(b.type) ? a : b;
}

std::optional<ColumnType> ParseTypeName(std::string_view declared) {
  const std::string s = Lower(declared);
  const auto open = s.find('(');
  const std::string base = s.substr(0, open);
  // Text types declared without a length, such as "char", get length 1.
  int length = 1;
  if (open != std::string::npos) {
    // The digits sit between the parenthesis and a closing ')' that must end the string;
    // "varchar(20)" gives base "varchar" and length 20, while "varchar(20" or "varchar(2x)" is
    // rejected, as is a zero or negative length.
    if (s.back() != ')') return std::nullopt;
    const char* first = s.data() + open + 1;
    const char* last = s.data() + s.size() - 1;
    auto [end, ec] = std::from_chars(first, last, length);
    if (ec != std::errc() || end != last || length <= 0) return std::nullopt;
  }
  static const std::pair<const char*, SqlType> kNames[] = {
      {"bit", SqlType::kBit},           {"tinyint", SqlType::kTinyInt},   {"smallint", SqlType::kSmallInt},
      {"int", SqlType::kInt},           {"integer", SqlType::kInt},       {"bigint", SqlType::kBigInt},
      {"real", SqlType::kReal},         {"float", SqlType::kFloat},       {"money", SqlType::kMoney},
      {"datetime", SqlType::kDateTime}, {"char", SqlType::kChar},         {"varchar", SqlType::kVarChar},
      {"nchar", SqlType::kNChar},       {"nvarchar", SqlType::kNVarChar},
  };
  for (const auto& [name, type] : kNames) {
    if (base != name) continue;
    // Non-text types take no length, so "int(4)" is rejected.
    if (!IsText(type)) return open == std::string::npos ? std::optional(ColumnType{type, 0}) : std::nullopt;
    const int max = IsNational(type) ? kMaxNVarChar : kMaxVarChar;
    // varchar(9000) or nvarchar(5000) is rejected rather than clamped.
    if (length > max) return std::nullopt;
    return ColumnType{type, length};
  }
  return std::nullopt;
}

std::string TypeName(ColumnType t) {
  switch (t.type) {
    case SqlType::kBit: return "bit";
    case SqlType::kTinyInt: return "tinyint";
    case SqlType::kSmallInt: return "smallint";
    case SqlType::kInt: return "int";
    case SqlType::kBigInt: return "bigint";
    case SqlType::kReal: return "real";
    case SqlType::kFloat: return "float";
    case SqlType::kMoney: return "money";
    case SqlType::kDateTime: return "datetime";
    case SqlType::kChar: return "char";
    case SqlType::kVarChar: return "varchar";
    case SqlType::kNChar: return "nchar";
    case SqlType::kNVarChar: return "nvarchar";
  }
  return "?";
}

}  // namespace zv::standin
