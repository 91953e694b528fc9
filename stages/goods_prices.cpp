/*
 * Turns a source product's gross price and VAT rate into the CRM's net price, rounded to two
 * decimals, and turns its rate into the CRM's VAT text.
 */
#include "stages/goods_prices.h"

#include <algorithm>

#include "platform/error.h"
#include "stages/rounding.h"

namespace zv {

std::optional<double> NetPrice(double gross, double vat_percent) {
  const long double divisor = static_cast<long double>(vat_percent) / 100 + 1;
  if (divisor == 0) return std::nullopt;
  try {
    return static_cast<double>(RoundToDecimals(2, static_cast<long double>(gross) / divisor));
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string VatText(std::string_view rate) {
  std::string_view digits = rate;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  // A sign alone, such as "+", leaves no digits and gets no "%"; "-5" gives "-5%".
  const bool whole =
      !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  return whole ? std::string(rate) + "%" : std::string(rate);
}

}  // namespace zv
