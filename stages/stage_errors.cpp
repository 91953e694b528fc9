#include "stages/stage_errors.h"

#include "platform/error.h"
#include "platform/text.h"

namespace zv {

int HelpContext(const std::exception& e) {
  const auto* own = dynamic_cast<const Error*>(&e);
  return own ? own->Code() : 0;
}

std::string StageExceptionText(int n, const std::exception& e, std::string_view between) {
  // The driver's message may hold line breaks of its own; only the stage's
  // own `between` breaks the text for the CRM.
  return "Wyjątek(" + std::to_string(n) + "): " + std::to_string(HelpContext(e)) + " - " + std::string(between) +
         text::SingleLine(e.what());
}

}  // namespace zv
