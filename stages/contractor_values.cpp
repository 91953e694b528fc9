#include "stages/contractor_values.h"

#include <algorithm>
#include <initializer_list>

#include "platform/text.h"

namespace zv {
namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "ul." and "al." always end a prefix. "ul" and "al" do only as a word of
// their own, so that "ulica Długa" or "aleja Róż" keep their first word whole
// instead of losing two letters of it. Any byte of a multi-byte character
// counts as a letter.
bool StartsWithPrefix(std::string_view s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  if (prefix.ends_with('.') || s.size() == prefix.size()) return true;
  const auto next = static_cast<unsigned char>(s[prefix.size()]);
  return next < 0x80 && !IsAsciiLetter(next);
}

// Each prefix is tested on what the one before left, so "ul.al. Róż" loses both.
std::string_view WithoutStreetPrefixes(std::string_view s) {
  for (std::string_view prefix : {"ul.", "ul", "al.", "al"})
    if (StartsWithPrefix(s, prefix)) s.remove_prefix(prefix.size());
  return s;
}

bool HasDigit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

StreetAddress SplitAddress(std::string_view address) {
  StreetAddress out;
  out.street = text::Trim(address);
  std::string rest = text::Trim(WithoutStreetPrefixes(out.street));
  const std::size_t slash = rest.find('/');
  if (slash != std::string::npos && slash > 0) {
    out.flat = text::Trim(std::string_view(rest).substr(slash + 1));
    rest = text::Trim(std::string_view(rest).substr(0, slash));
  }
  const std::size_t space = rest.rfind(' ');
  // One word only: the address stays whole as the street.
  if (space == std::string::npos) return out;
  const std::string_view last_word = std::string_view(rest).substr(space + 1);
  if (HasDigit(last_word)) {
    out.house = text::Trim(last_word);
    out.street = text::Trim(std::string_view(rest).substr(0, space));
  } else {
    out.street = rest;
  }
  return out;
}

std::int32_t PriceGroup(std::string_view source_group) {
  const std::string group = text::UpperCase(source_group);
  if (group == "I") return 1;
  if (group == "II") return 2;
  if (group == "III") return 3;
  return 0;
}

}  // namespace zv
