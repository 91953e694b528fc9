/*
 * Rewrites query text for ODBC. ReplaceNamedParameters scans left to right, copying quoted regions
 * and comments whole through the skip helpers and turning each parameter outside them into "?".
 * QuoteText builds literals by doubling the quote character.
 */
#include "source/sql_text.h"

namespace zv {
namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Index just past a region that opens at `from` and closes with `close`, where a
// doubled `close` stands for itself; the end of the text when it never closes.
std::size_t SkipQuoted(std::string_view sql, std::size_t from, char close) {
  std::size_t i = from + 1;
  while (i < sql.size()) {
    if (sql[i] == close) {
      // For 'it''s' the doubled quote is stepped over as one pair, and the index just past the
      // final quote is returned.
      if (i + 1 < sql.size() && sql[i + 1] == close) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return sql.size();
}

std::size_t SkipLineComment(std::string_view sql, std::size_t from) {
  const std::size_t end = sql.find('\n', from);
  return end == std::string_view::npos ? sql.size() : end + 1;
}

std::size_t SkipBlockComment(std::string_view sql, std::size_t from) {
  int depth = 0;
  std::size_t i = from;
  while (i + 1 < sql.size()) {
    if (sql[i] == '/' && sql[i + 1] == '*') {
      ++depth;
      i += 2;
    } else if (sql[i] == '*' && sql[i + 1] == '/') {
      i += 2;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return sql.size();
}

}  // namespace

std::string QuoteText(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

MarkedSql ReplaceNamedParameters(std::string_view sql) {
  MarkedSql result;
  result.sql.reserve(sql.size());
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    std::size_t end = i + 1;
    if (c == '\'' || c == '"') {
      end = SkipQuoted(sql, i, c);
    } else if (c == '[') {
      end = SkipQuoted(sql, i, ']');
    } else if (c == '-' && next == '-') {
      end = SkipLineComment(sql, i);
    } else if (c == '/' && next == '*') {
      end = SkipBlockComment(sql, i);
    } else if (c == ':' && next == ':') {
      // Both colons are copied together so the second is not read as the start of a parameter:
      // "x::y" stays as written.
      end = i + 2;
    } else if (c == ':' && IsNameStart(next)) {
      end = i + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      // "A = :ID AND B = 'x:y'" gives "A = ? AND B = 'x:y'" with markers {"ID"}; a colon before a
      // digit is copied as plain text.
      result.markers.emplace_back(sql.substr(i + 1, end - i - 1));
      result.sql += '?';
      i = end;
      continue;
    }
    result.sql.append(sql.substr(i, end - i));
    i = end;
  }
  return result;
}

}  // namespace zv
