/*
 * Builds the CRM's text for an error in three parts joined by CRLF: a fixed lead line, the message
 * flattened to one line, and the name of the error's kind.
 */
#include "engine/run_error_text.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/error.h"
#include "platform/text.h"

namespace zv {

std::string ErrorClassName(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Error*>(&e)) return own->ClassName();
  int status = 0;
  // The demangled name is malloc-allocated, hence the free deleter. A failed demangle falls back
  // to "std::exception".
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string("std::exception");
}

std::string RunExceptionText(const std::exception& e) {
  return "Podczas pracy wystąpił wyjątek: \r\n" + text::SingleLine(e.what()) + "\r\n" + ErrorClassName(e);
}

}  // namespace zv
