#include "stages/stage_errors.h"

#include "platform/error.h"

namespace zv {

int HelpContext(const std::exception& e) {
  const auto* own = dynamic_cast<const Error*>(&e);
  return own ? own->Code() : 0;
}

std::string StageExceptionText(int n, const std::exception& e, std::string_view between) {
  return "Wyjątek(" + std::to_string(n) + "): " + std::to_string(HelpContext(e)) + " - " + std::string(between) +
         e.what();
}

}  // namespace zv
