/*
 * Rewrites ":name" parameter markers to "?" in one left-to-right scan, recording a name for each
 * "?" it emits. String literals, quoted identifiers and comments are copied whole, so colons and
 * question marks inside them are ignored. Example: "a = :x and b = ?" becomes "a = ? and b = ?"
 * with markers {"x", ""}.
 */
#include "target/named_parameters.h"

namespace zv::fb {
namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Length of the quoted text starting at `i` (quote doubled inside = one quote).
std::size_t QuotedLength(std::string_view s, std::size_t i) {
  // The same routine serves single quotes (literals) and double quotes (identifiers).
  const char quote = s[i];
  std::size_t j = i + 1;
  while (j < s.size()) {
    if (s[j] == quote) {
      if (j + 1 < s.size() && s[j + 1] == quote) {
        j += 2;
        continue;
      }
      return j + 1 - i;
    }
    ++j;
  }
  // An unterminated quote runs to the end of the text.
  return s.size() - i;
}

std::size_t CommentLength(std::string_view s, std::size_t i) {
  if (s.substr(i, 2) == "--") {
    const std::size_t end = s.find('\n', i);
    // A line comment stops before its newline, which is then copied as an ordinary character. An
    // unterminated block comment runs to the end.
    return (end == std::string_view::npos ? s.size() : end) - i;
  }
  if (s.substr(i, 2) == "/*") {
    const std::size_t end = s.find("*/", i + 2);
    return (end == std::string_view::npos ? s.size() : end + 2) - i;
  }
  return 0;
}

}  // namespace

ParsedSql ParseNamedParameters(std::string_view sql) {
  ParsedSql out;
  out.sql.reserve(sql.size());
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    std::size_t skip = 0;
    if (c == '\'' || c == '"')
      skip = QuotedLength(sql, i);
    else
      skip = CommentLength(sql, i);
    if (skip > 0) {
      out.sql.append(sql.substr(i, skip));
      i += skip;
    } else if (c == ':' && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
      std::size_t j = i + 1;
      while (j < sql.size() && IsNameChar(sql[j])) ++j;
      out.markers.emplace_back(sql.substr(i + 1, j - i - 1));
      out.sql += '?';
      i = j;
    } else {
      if (c == '?') out.markers.emplace_back();
      out.sql += c;
      ++i;
    }
  }
  return out;
}

}  // namespace zv::fb
