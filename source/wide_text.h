#pragma once

#include <sqltypes.h>

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 texts of the program <-> the UTF-16 texts of the ODBC wide-character
// calls. Talking to the driver in UTF-16 keeps every character of texts,
// parameters and messages whatever client character set the driver was given.
namespace zv::odbc {

using WideString = std::basic_string<SQLWCHAR>;

// Malformed UTF-8 becomes U+FFFD.
WideString ToWide(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string FromWide(const SQLWCHAR* text, std::size_t units);

}  // namespace zv::odbc
