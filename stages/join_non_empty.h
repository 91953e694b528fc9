#pragma once

#include <string>
#include <string_view>

namespace zv {

// a + separator + b when both are non-empty; otherwise whichever is (no trimming).
inline std::string JoinNonEmpty(std::string_view a, std::string_view b, std::string_view separator) {
  if (b.empty()) return std::string(a);
  if (a.empty()) return std::string(b);
  return std::string(a) + std::string(separator) + std::string(b);
}

}  // namespace zv
