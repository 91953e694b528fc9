/*
 * Joins two texts with a separator, but only when both are non-empty.
 */
#include "stages/join_non_empty.h"

namespace zv {

std::string JoinNonEmpty(std::string_view a, std::string_view b, std::string_view separator) {
  // When both are empty, the result is empty.
  if (b.empty()) return std::string(a);
  if (a.empty()) return std::string(b);
  std::string joined;
  joined.reserve(a.size() + separator.size() + b.size());
  joined.append(a).append(separator).append(b);
  return joined;
}

}  // namespace zv
