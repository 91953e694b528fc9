/*
 * Rules for naming and taxing a source item. InvoiceItemName joins the nine free-text lines when
 * the first line is not blank, and otherwise uses the short name. VatRateOf turns the rate text
 * into a number and a display name.
 */
#include "stages/invoice_item_rules.h"

#include "platform/text.h"

namespace zv {

std::string StripTrailingChar(std::string_view text, char c) {
  const std::size_t end = text.find_last_not_of(c);
  // When the text is empty or made only of `c`, find_last_not_of gives npos and the result is
  // empty. For example, "ABC  " with ' ' gives end 2 and so "ABC".
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

std::string TrimLineEnd(std::string_view text) {
  std::string stripped = StripTrailingChar(text, ' ');
  // A blank is added back only if some were stripped, so "   " becomes "" and then " ".
  if (stripped.size() != text.size()) stripped += ' ';
  return stripped;
}

std::string InvoiceItemName(std::string_view short_name, const ItemNameLines& lines) {
  if (text::Trim(lines[0]).empty()) return text::Trim(short_name);
  std::string name;
  for (const std::string& line : lines) name += TrimLineEnd(line);
  return text::Trim(name);
}

VatRate VatRateOf(const std::optional<std::string>& text) {
  // An absent text reads as 0. So the dereference below happens only for a present text that is
  // not a whole number.
  const std::optional<std::int32_t> rate = text ? text::WholeNumber(*text) : 0;
  if (!rate) return {0, *text};
  return {*rate, std::to_string(*rate) + "%"};
}

}  // namespace zv
