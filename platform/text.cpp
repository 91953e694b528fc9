/*
 * Provides UTF-8 text helpers. Case mapping and case-insensitive comparison convert to ICU's
 * UTF-16 UnicodeString with the Polish locale. Trimming, counting and slicing work on the UTF-8
 * bytes directly, telling lead bytes from continuation bytes. Code page 1250 conversion uses a
 * per-thread ICU converter. Pure ASCII input skips ICU where the result would be the same.
 */
#include "platform/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <charconv>
#include <memory>

#include "platform/error.h"

namespace zv::text {
namespace {

// A function-local static, constructed once on first use.
const icu::Locale& Polish() {
  static const icu::Locale locale("pl", "PL");
  return locale;
}

std::string ToUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

icu::UnicodeString FromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenCp1250() {
  UErrorCode status = U_ZERO_ERROR;
  Converter conv(ucnv_open("windows-1250", &status));
  if (U_FAILURE(status)) throw Error(std::string("code page 1250 converter: ") + u_errorName(status));
  ucnv_setSubstChars(conv.get(), "?", 1, &status);
  return conv;
}

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so only ASCII blanks and controls
// are trimmed.
bool IsBlank(unsigned char c) { return c <= 0x20; }

// Keys, numbers and codes are mostly plain ASCII, which code page 1250 and
// case folding leave as they are (apart from A-Z): such texts skip ICU, which
// would cost a conversion to UTF-16 and back on every source row.
bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string UpperCase(std::string_view s) {
  auto u = FromUtf8(s);
  u.toUpper(Polish());
  return ToUtf8(u);
}

std::string LowerCase(std::string_view s) {
  auto u = FromUtf8(s);
  u.toLower(Polish());
  return ToUtf8(u);
}

std::string AsciiUpperCase(std::string_view s) {
  std::string upper(s);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// For ASCII text, lowering A-Z gives the same key that foldCase would.
std::string CaseFoldKey(std::string_view s) {
  if (IsAscii(s)) {
    std::string folded(s);
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
  }
  auto u = FromUtf8(s);
  u.foldCase();
  return ToUtf8(u);
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

// Both texts are converted to UTF-16 on every call; there is no ASCII shortcut.
int CompareText(std::string_view a, std::string_view b) {
  return FromUtf8(a).caseCompare(FromUtf8(b), U_FOLD_CASE_DEFAULT);
}

std::string TrimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(0, e));
}

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx): "ł" is two bytes and counts
  // once.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string FirstChars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // The loop stops at the lead byte of character n+1, so no character is split: "łab" with n=1
      // stops at byte 2 and gives "ł".
      if (seen == n) break;
      ++seen;
    }
  }
  return std::string(s.substr(0, i));
}

// Length is counted in characters, and each fill is one byte: "ab", '0', 5, kLeft gives "000ab".
std::string PadText(std::string_view s, char fill, std::size_t length, PadSide side) {
  const std::size_t count = CharCount(s);
  if (count >= length) return std::string(s);
  const std::string padding(length - count, fill);
  return side == PadSide::kLeft ? padding + std::string(s) : std::string(s) + padding;
}

std::optional<std::int32_t> WholeNumber(std::string_view s) {
  const std::string trimmed = Trim(s);
  const char* begin = trimmed.data() + (trimmed.starts_with('+') ? 1 : 0);
  const char* end = trimmed.data() + trimmed.size();
  std::int32_t value = 0;
  // from_chars takes no '+', hence the skip above. Out of range or trailing text ("42x") gives
  // nothing; " +42 " gives 42.
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (trimmed.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position.
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t pos = 0;
  // The search resumes after each match, so replaced text is not scanned again: "aaa", "aa" to "a"
  // gives "aa".
  for (std::size_t hit; (hit = s.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
    out.append(s.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(s.substr(pos));
  return out;
}

std::string SingleLine(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The CR of a CR LF pair is skipped, so the pair yields one space: "a\r\nb" becomes "a b".
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    out += s[i] == '\r' || s[i] == '\n' ? ' ' : s[i];
  }
  return out;
}

std::string Utf8ToCp1250(std::string_view utf8) {
  // ASCII bytes are the same in code page 1250.
  if (IsAscii(utf8)) return std::string(utf8);
  // One converter per thread, opened on that thread's first non-ASCII call, so no converter is
  // shared between threads.
  thread_local Converter conv = OpenCp1250();
  auto u = FromUtf8(utf8);
  UErrorCode status = U_ZERO_ERROR;
  // Code page 1250 uses one byte per character, and length() counts UTF-16 units, at least one per
  // character, so the output always fits.
  std::string out(static_cast<std::size_t>(u.length()) * 2 + 1, '\0');
  int32_t n =
      ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()), u.getBuffer(), u.length(), &status);
  if (U_FAILURE(status)) throw Error(std::string("conversion to code page 1250: ") + u_errorName(status));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Cp1250ToUtf8(std::string_view cp1250) {
  if (IsAscii(cp1250)) return std::string(cp1250);
  thread_local Converter conv = OpenCp1250();
  UErrorCode status = U_ZERO_ERROR;
  // This constructor decodes the bytes through the converter into UTF-16.
  icu::UnicodeString u(cp1250.data(), static_cast<int32_t>(cp1250.size()), conv.get(), status);
  if (U_FAILURE(status)) throw Error(std::string("conversion from code page 1250: ") + u_errorName(status));
  return ToUtf8(u);
}

}  // namespace zv::text
