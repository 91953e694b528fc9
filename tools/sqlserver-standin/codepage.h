#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Code page 1250, the code page of the Polish_CI_AS collation, in which varchar
// values travel. A table-driven fast path: every value of a result passes here.
namespace zv::standin::cp1250 {

// Appends utf8 converted to code page 1250, at most max_bytes bytes; characters
// the code page lacks become '?' (one for each UTF-16 unit, as the server
// converts them). Returns the number of bytes appended.
std::size_t Append(std::string& out, std::string_view utf8, std::size_t max_bytes);
std::string ToUtf8(std::span<const std::uint8_t> bytes);

}  // namespace zv::standin::cp1250
