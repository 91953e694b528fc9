/*
 * Builds ODBC connection strings. KeywordValue finds a keyword among the key=value pairs,
 * IsFreeTdsDriver reads the Driver value, and BraceValue quotes a login or password.
 * ConnectionStringWithLogin combines them, adding only the keywords the text does not already
 * hold.
 */
#include "source/connection_string.h"

#include <optional>

#include "platform/error.h"
#include "platform/text.h"

namespace zv {
namespace {

// The value of a keyword of the connection string, looking only at the keys of
// its "key=value" pairs (values in braces may hold anything).
std::optional<std::string> KeywordValue(std::string_view connection, std::string_view keyword) {
  std::size_t i = 0;
  while (i < connection.size()) {
    const std::size_t eq = connection.find('=', i);
    if (eq == std::string_view::npos) break;
    // Keys compare without case and without surrounding blanks, so " uid " matches UID.
    const bool wanted = text::SameText(text::Trim(connection.substr(i, eq - i)), keyword);
    std::size_t j = eq + 1;
    while (j < connection.size() && connection[j] == ' ') ++j;
    std::size_t end = j;
    // A braced value runs to the first single "}", skipping any doubled "}}". In
    // PWD={a;b}};c};UID=u the value is {a;b}};c}, braces kept, and the search resumes after the
    // following ";".
    if (j < connection.size() && connection[j] == '{') {
      for (end = j + 1; end < connection.size(); ++end) {
        if (connection[end] != '}') continue;
        if (end + 1 < connection.size() && connection[end + 1] == '}') {
          ++end;
          continue;
        }
        break;
      }
    }
    const std::size_t semicolon = std::min(connection.find(';', end), connection.size());
    if (wanted) return text::Trim(connection.substr(j, semicolon - j));
    i = semicolon + 1;
  }
  return std::nullopt;
}

}  // namespace

bool IsFreeTdsDriver(std::string_view connection) {
  const std::string driver = text::LowerCase(KeywordValue(connection, "Driver").value_or(""));
  return driver.find("freetds") != std::string::npos || driver.find("tdsodbc") != std::string::npos;
}

std::string BraceValue(std::string_view value, bool freetds, std::string_view what) {
  if (!freetds) return "{" + text::ReplaceAll(value, "}", "}}") + "}";
  // For FreeTDS the value goes between braces unchanged, so a value containing "};" is refused
  // instead.
  if (value.find("};") != std::string_view::npos)
    throw Error(std::string(what) +
                " zawiera znaki \"};\", których sterownik FreeTDS nie przyjmuje w opisie połączenia; "
                "użyj nazwy źródła danych ODBC");
  return "{" + std::string(value) + "}";
}

std::string ConnectionStringWithLogin(std::string_view connection, std::string_view login, std::string_view password) {
  std::string result(connection);
  while (!result.empty() && (result.back() == ';' || result.back() == ' ')) result.pop_back();
  const bool freetds = IsFreeTdsDriver(connection);
  if (!login.empty()) {
    if (!KeywordValue(connection, "UID")) result += ";UID=" + BraceValue(login, freetds, "Login");
    if (!KeywordValue(connection, "PWD")) result += ";PWD=" + BraceValue(password, freetds, "Hasło");
  }
  if (freetds && !KeywordValue(connection, "ClientCharset")) result += ";ClientCharset=UTF-8";
  return result + ";";
}

}  // namespace zv
