#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// How an item of a source sales document is named and taxed in the CRM.
namespace zv {

// The text without every trailing `c`.
std::string StripTrailingChar(std::string_view text, char c);

// A line that ends in blanks keeps exactly one of them: "ABC  " gives "ABC ",
// "   " gives " ", "" and "ABC" stay as they are.
std::string TrimLineEnd(std::string_view text);

// The nine free-text lines of an item (F_L1..F_L9); empty texts where the item has none.
using ItemNameLines = std::array<std::string, 9>;

// The item's name: the nine lines, each ended by at most one blank, joined
// and trimmed, when the first line holds more than blanks; otherwise the
// short name (E_NAZWA) trimmed.
std::string InvoiceItemName(std::string_view short_name, const ItemNameLines& lines);

struct VatRate {
  int rate = 0;
  std::string name;
};
// A rate that reads as a whole number n gives n and "n%"; any other text
// ("zw") gives 0 and the text as it is. A missing rate reads as 0.
VatRate VatRateOf(const std::optional<std::string>& text);

}  // namespace zv
