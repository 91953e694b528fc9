#pragma once

#include <string>
#include <string_view>

namespace zv {

// A value for an ODBC connection string: in braces, every "}" doubled, so that
// ";", "=", braces and blanks in it are taken literally.
std::string BraceValue(std::string_view value);

// The connection string for the configured server and login:
// - a server text containing "=" is a complete connection string; the login is
//   added as UID and PWD unless the text already names them;
// - any other text is a data source name: DSN, UID and PWD, and
//   ClientCharset=UTF-8 for the FreeTDS driver (other drivers ignore it).
// An empty login adds neither UID nor PWD (the data source's own login is used).
std::string SourceConnectionString(std::string_view server, std::string_view login, std::string_view password);

}  // namespace zv
