#pragma once

#include <exception>
#include <string>

namespace zv {

// The readable name of an error's kind: ClassName() of our own errors, the
// type's name (std::out_of_range, ...) of any other.
std::string ErrorClassName(const std::exception& e);

// The CRM's text for an error that ended the run or its end handler.
std::string RunExceptionText(const std::exception& e);

}  // namespace zv
