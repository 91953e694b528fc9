#pragma once

#include <exception>
#include <string>

namespace zv {

// The readable name of an error's kind: ClassName() of our own errors, the
// type's name (std::out_of_range, ...) of any other.
std::string ErrorClassName(const std::exception& e);

// The CRM's text for an error that ended the run or its end handler: its
// fixed lines around the error's message, which is put on one line of its own
// (the database clients break theirs into lines), and never the statement.
std::string RunExceptionText(const std::exception& e);

}  // namespace zv
