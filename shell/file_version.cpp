#include "shell/file_version.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace zv {
namespace {

constexpr std::string_view kMarker = ZV_FILE_VERSION_MARKER;
// Four numbers of at most five digits, three points and the closing NUL.
constexpr std::size_t kMaxVersionBytes = 4 * 5 + 3 + 1;
constexpr std::size_t kChunkBytes = 1 << 20;

// The version written right after a marker: four numbers of 0 to 65535 joined
// by "." and ended by NUL. Anything else (the marker text inside the code that
// looks for it, for instance) is no version.
std::optional<std::string> ParseVersion(std::string_view after_marker) {
  std::array<unsigned, 4> numbers{};
  const char* p = after_marker.data();
  const char* end = p + after_marker.size();
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    const auto digits_end = std::find_if(p, end, [](char c) { return c < '0' || c > '9'; });
    if (digits_end == p || digits_end - p > 5) return std::nullopt;
    const auto [stop, ec] = std::from_chars(p, digits_end, numbers[i]);
    if (ec != std::errc() || numbers[i] > 0xFFFF) return std::nullopt;
    p = stop;
  }
  if (p == end || *p != '\0') return std::nullopt;
  return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]) + "." +
         std::to_string(numbers[3]);
}

}  // namespace

std::string FileVersionText(const std::string& path) {
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    // The buffer keeps the tail of the previous chunk so that a stamp split
    // across two reads is still found whole.
    constexpr std::size_t kKeep = kMarker.size() + kMaxVersionBytes;
    std::vector<char> buffer(kKeep + kChunkBytes);
    std::size_t kept = 0;
    for (;;) {
      file.read(buffer.data() + kept, static_cast<std::streamsize>(kChunkBytes));
      const auto got = static_cast<std::size_t>(file.gcount());
      const bool at_end = got < kChunkBytes;  // a short read: end of file or an error
      const std::string_view window(buffer.data(), kept + got);
      for (auto at = window.find(kMarker); at != std::string_view::npos; at = window.find(kMarker, at + 1)) {
        const auto rest = window.substr(at + kMarker.size());
        // A stamp cut off by the window's end is found again after the next read.
        if (rest.size() < kMaxVersionBytes && !at_end) break;
        if (auto version = ParseVersion(rest.substr(0, kMaxVersionBytes))) return *version;
      }
      if (at_end) break;
      kept = std::min(kKeep, window.size());
      std::copy(window.end() - static_cast<std::ptrdiff_t>(kept), window.end(), buffer.begin());
    }
  } catch (...) {
  }
  return {};
}

}  // namespace zv
