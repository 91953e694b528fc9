#pragma once

#include <string>
#include <string_view>

namespace zv {

// The text that names a source document in the CRM: number, year and series,
// each trimmed, joined by "/" and upper-cased (Polish letters included).
// Number 15, series "a", year 2008 give "15/2008/A".
std::string DocumentNumberKey(std::string_view number, std::string_view series, std::string_view year);

}  // namespace zv
