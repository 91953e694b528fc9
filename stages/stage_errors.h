#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace zv {

// The help-context number of an error as the stages print it: the database's
// error code, 0 for errors of our own and for any other exception.
int HelpContext(const std::exception& e);

// "Wyjątek(n): " + help-context number + " - " + between + message on one
// line: the error text a stage sends the CRM when it gives up. `n` is 1 for an error of the
// rows, 2 for one outside them; some stages put a line break in `between`.
std::string StageExceptionText(int n, const std::exception& e, std::string_view between = {});

}  // namespace zv
