#pragma once

#include <string>
#include <string_view>

namespace zv {

// a + separator + b when both are non-empty, otherwise whichever is; nothing
// is trimmed. How the stages join the two lines of a name or an address.
std::string JoinNonEmpty(std::string_view a, std::string_view b, std::string_view separator);

}  // namespace zv
