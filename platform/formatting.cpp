/*
 * Turns dates, times and numbers into text with the fixed separators of formatting.h. Dates and
 * times go through FormatDateTime; numbers go through snprintf, and the '.' it writes is replaced
 * afterwards.
 */
#include "platform/formatting.h"

#include <cmath>
#include <cstdio>

#include "platform/text.h"

namespace zv::fmt_settings {

std::string DateToStr(TDateTime t) { return FormatDateTime("dd.mm.yyyy", t); }

std::string TimeToStr(TDateTime t) { return FormatDateTime("hh:nn:ss", t); }

std::string DateTimeToStr(TDateTime t) {
  const auto p = DecodeDateTime(t);
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0) return DateToStr(t);
  return DateToStr(t) + " " + TimeToStr(t);
}

std::string FloatToStr(double v) {
  char buf[64];
  // %G keeps at most 15 significant digits and drops trailing zeros: 0.5 gives "0,5" and 1e20
  // gives "1E+20".
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s = buf;
  for (auto& c : s)
    if (c == '.') c = kDecimalSeparator;
  return s;
}

std::string CurrToStr(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", kCurrencyDecimals, v);
  std::string digits = buf;
  const bool negative = digits.starts_with('-');
  if (negative) digits.erase(0, 1);
  const std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  // Separators are inserted from the right, in groups of three: "1234567" gets one at 4, then at
  // 1, giving "1.234.567".
  for (std::size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, 1, kThousandSeparator);
  // A value that rounds to zero loses its sign.
  const bool zero = digits.find_first_not_of("0.") == std::string::npos;
  std::string s = (negative && !zero ? "-" : "") + whole;
  if (!fraction.empty()) s += kDecimalSeparator + fraction;
  return s;
}

}  // namespace zv::fmt_settings
