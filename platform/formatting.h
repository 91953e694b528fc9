#pragma once

#include <string>

#include "platform/datetime.h"

// The process-wide formatting settings: dates day.month.year, times
// hour:minute:second, "," as decimal and "." as thousands separator. Every
// default text of a value in the program comes from here.
namespace zv::fmt_settings {

inline constexpr char kDateSeparator = '.';
inline constexpr char kTimeSeparator = ':';
inline constexpr char kDecimalSeparator = ',';
inline constexpr char kThousandSeparator = '.';
inline constexpr int kCurrencyDecimals = 2;

// 05.03.2024
std::string DateToStr(TDateTime t);
// 14:07:09
std::string TimeToStr(TDateTime t);
// 05.03.2024 14:07:09; the time is left out when it is exactly midnight.
std::string DateTimeToStr(TDateTime t);
// Shortest text of the value with up to 15 significant digits and "," as the decimal separator.
std::string FloatToStr(double v);
// An amount: rounded to kCurrencyDecimals, "," before the decimals and "." between
// groups of thousands: 1234.5 gives "1.234,50", -0.004 gives "0,00".
std::string CurrToStr(double v);

}  // namespace zv::fmt_settings
