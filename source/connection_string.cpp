#include "source/connection_string.h"

#include "platform/text.h"

namespace zv {
namespace {

// Whether the connection string has the keyword, looking only at the keys of
// its "key=value" pairs (values in braces may hold anything).
bool HasKeyword(std::string_view connection, std::string_view keyword) {
  std::size_t i = 0;
  while (i < connection.size()) {
    const std::size_t eq = connection.find('=', i);
    if (eq == std::string_view::npos) break;
    if (text::SameText(text::Trim(connection.substr(i, eq - i)), keyword)) return true;
    std::size_t j = eq + 1;
    while (j < connection.size() && connection[j] == ' ') ++j;
    if (j < connection.size() && connection[j] == '{') {
      for (++j; j < connection.size(); ++j) {
        if (connection[j] != '}') continue;
        if (j + 1 < connection.size() && connection[j + 1] == '}') {
          ++j;
          continue;
        }
        break;
      }
    }
    const std::size_t semicolon = connection.find(';', j);
    if (semicolon == std::string_view::npos) break;
    i = semicolon + 1;
  }
  return false;
}

}  // namespace

std::string BraceValue(std::string_view value) {
  return "{" + text::ReplaceAll(value, "}", "}}") + "}";
}

std::string SourceConnectionString(std::string_view server, std::string_view login, std::string_view password) {
  std::string connection;
  const bool complete = server.find('=') != std::string_view::npos;
  if (complete) {
    connection = server;
    while (!connection.empty() && (connection.back() == ';' || connection.back() == ' ')) connection.pop_back();
  } else {
    // Braces only where needed: a plain name reads the same to every driver manager.
    const bool plain = server.find_first_of(";{}") == std::string_view::npos && text::Trim(server) == server;
    connection = "DSN=" + (plain ? std::string(server) : BraceValue(server));
  }
  if (!login.empty()) {
    if (!HasKeyword(connection, "UID")) connection += ";UID=" + BraceValue(login);
    if (!HasKeyword(connection, "PWD")) connection += ";PWD=" + BraceValue(password);
  }
  if (!complete) connection += ";ClientCharset=UTF-8";
  return connection;
}

}  // namespace zv
