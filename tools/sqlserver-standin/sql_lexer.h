#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a T-SQL batch into tokens: names, [bracketed] and "quoted" names,
// numbers, 'text' and N'text' literals, @variables, @@globals and symbols.
// Comments (-- and /* */) and white space are dropped.
namespace zv::standin::sql {

enum class TokenKind {
  kName,        // plain identifier or keyword
  kQuotedName,  // [name] or "name": never a keyword
  kInteger,
  kDecimal,  // a number with a point or an exponent
  kString,
  kNationalString,
  kVariable,  // @name (text holds "@name")
  kGlobal,    // @@name (text holds "@@name")
  kSymbol,
  kEnd,
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;  // literal texts unquoted, names without brackets
  std::size_t position = 0;

  // Case-insensitive comparison with a keyword, for plain names only.
  bool Is(std::string_view keyword) const;
  bool IsSymbol(std::string_view symbol) const { return kind == TokenKind::kSymbol && text == symbol; }
};

// Throws SqlError (syntax) on an unterminated literal, name or comment.
std::vector<Token> Tokenize(std::string_view batch);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace zv::standin::sql
