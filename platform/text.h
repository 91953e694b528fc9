#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text helpers. Every text inside the program is UTF-8; "characters" are code
// points, never bytes. Case mapping follows Polish rules (ą -> Ą, ł -> Ł).
namespace zv::text {

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Only the letters a to z upper-cased; every other character stays as it is.
std::string AsciiUpperCase(std::string_view s);

// A key under which texts that differ only in letter case are equal.
std::string CaseFoldKey(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, ignoring letter case.
int CompareText(std::string_view a, std::string_view b);

// Blanks and control characters (<= U+0020) removed from both ends / one end.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

std::size_t CharCount(std::string_view s);
// The first n characters (all of s when it is shorter).
std::string FirstChars(std::string_view s, std::size_t n);

// Replaces every occurrence of `from` by `to`.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Pads s with `fill` on the left (or the right) until it has `length` characters.
enum class PadSide { kLeft, kRight };
std::string PadText(std::string_view s, char fill, std::size_t length, PadSide side);

// The whole number s holds, with blanks around it and a leading "+" allowed;
// nothing when it holds anything else or does not fit 32 bits.
std::optional<std::int32_t> WholeNumber(std::string_view s);

// The text on one line: every line break (CR LF, LF alone or CR alone) becomes
// one space. Error texts for the CRM go through it, since the database clients
// break their messages into lines in more than one way.
std::string SingleLine(std::string_view s);

// Code page 1250 <-> UTF-8. Characters the code page lacks become "?".
std::string Utf8ToCp1250(std::string_view utf8);
std::string Cp1250ToUtf8(std::string_view cp1250);

}  // namespace zv::text
