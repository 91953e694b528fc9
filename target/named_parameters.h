#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::fb {

// An SQL text with its parameters written as a colon and a name (":aIdKonfImport")
// rewritten to "?" for the server. Markers inside string literals, quoted
// names and comments are left alone; a "?" already in the text is a parameter
// without a name.
struct ParsedSql {
  std::string sql;
  // One entry per "?" of `sql`, in order: the parameter's name, empty for "?".
  std::vector<std::string> markers;
};

ParsedSql ParseNamedParameters(std::string_view sql);

}  // namespace zv::fb
