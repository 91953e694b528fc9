/*
 * Builds the run-log line naming the SQL statement an Error carries, flattened to one line.
 */
#include "platform/error.h"

#include "platform/text.h"

namespace zv {

std::string StatementLine(const std::exception& e) {
  const auto* own = dynamic_cast<const Error*>(&e);
  if (own == nullptr || own->Statement().empty()) return {};
  return "Błąd w poleceniu SQL: " + text::SingleLine(own->Statement());
}

}  // namespace zv
