#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv {

// The quote character, the text with every quote character doubled, the quote
// character: QuoteText("ab'c", '\'') is 'ab''c'.
std::string QuoteText(std::string_view text, char quote);

// A query text with its named parameters (":name") turned into ODBC markers.
struct MarkedSql {
  std::string sql;                   // every parameter replaced by "?"
  std::vector<std::string> markers;  // the parameter name of each "?", in order
};

// Finds ":name" (a letter or "_" first, then letters, digits and "_") outside
// 'string literals', "quoted" and [bracketed] names, -- line comments and
// /* block comments */, which T-SQL lets nest. "::" is T-SQL's own
// (type::method) and stays as written. A name used twice gives two markers.
MarkedSql ReplaceNamedParameters(std::string_view sql);

}  // namespace zv
