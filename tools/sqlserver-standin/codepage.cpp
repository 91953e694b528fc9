/*
 * Converts text between UTF-8 and code page 1250 through two lookup tables, built once on first
 * use from the platform's single-byte conversion. Both directions copy ASCII bytes straight
 * through and consult the tables only for bytes above 0x7F.
 */
#include "tools/sqlserver-standin/codepage.h"

#include <array>
#include <vector>

#include "platform/text.h"
#include "tools/sqlserver-standin/wire_buffer.h"

namespace zv::standin::cp1250 {
namespace {

struct Tables {
  std::array<std::uint32_t, 256> to_unicode{};
  std::vector<std::uint8_t> from_unicode;  // indexed by code point; 0 = not in the code page

  Tables() {
    for (unsigned b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const std::string utf8 = zv::text::Cp1250ToUtf8(std::string_view(&byte, 1));
      std::size_t i = 0;
      // A byte the platform cannot convert maps to U+FFFD and gets no reverse entry.
      to_unicode[b] = utf8.empty() ? 0xFFFD : NextCodePoint(utf8, i);
    }
    std::uint32_t highest = 0;
    for (auto cp : to_unicode) highest = std::max(highest, cp == 0xFFFD ? 0 : cp);
    from_unicode.assign(highest + 1, 0);
    // Byte 0 is left out because 0 in from_unicode means absent; ASCII input never reaches this
    // table anyway.
    for (unsigned b = 1; b < 256; ++b) {
      if (to_unicode[b] != 0xFFFD) from_unicode[to_unicode[b]] = static_cast<std::uint8_t>(b);
    }
  }
};

const Tables& Get() {
  static const Tables tables;
  return tables;
}

}  // namespace

std::size_t Append(std::string& out, std::string_view utf8, std::size_t max_bytes) {
  const Tables& t = Get();
  std::size_t written = 0;
  // written counts output bytes, and the loop stops once it reaches max_bytes even with input
  // left, so a value is cut between characters.
  for (std::size_t i = 0; i < utf8.size() && written < max_bytes; ++written) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const std::uint32_t cp = NextCodePoint(utf8, i);
    // A code point above the highest in the table, or one whose entry is 0, becomes '?'.
    const std::uint8_t b = cp < t.from_unicode.size() ? t.from_unicode[cp] : 0;
    out.push_back(b != 0 ? static_cast<char>(b) : '?');
    // Beyond the first plane a character is two UTF-16 units, and each
    // becomes a "?" of its own.
    if (cp > 0xFFFF && written + 1 < max_bytes) {
      out.push_back('?');
      ++written;
    }
  }
  return written;
}

std::string ToUtf8(std::span<const std::uint8_t> bytes) {
  const Tables& t = Get();
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // A byte with no Unicode mapping comes out as U+FFFD.
      AppendUtf8(out, t.to_unicode[b]);
    }
  }
  return out;
}

}  // namespace zv::standin::cp1250
