#pragma once

#include <string>
#include <string_view>

namespace zv {

// Whether the connection string's Driver names the FreeTDS driver (by its
// registered name or its library).
bool IsFreeTdsDriver(std::string_view connection);

// A value for a connection string, in braces. The ODBC rule doubles every "}";
// FreeTDS reads a braced value literally up to the first "};" and cannot take
// one at all, so such a value raises zv::Error (naming `what`, never the value).
std::string BraceValue(std::string_view value, bool freetds, std::string_view what);

// The configured connection string with the login added as UID and PWD
// (unless the string names them itself; an empty login adds neither), and for
// FreeTDS ClientCharset=UTF-8 unless given. Always ends with ";": FreeTDS
// would keep the closing brace of a braced value that ends the string.
std::string ConnectionStringWithLogin(std::string_view connection, std::string_view login, std::string_view password);

}  // namespace zv
