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
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s = buf;
  for (auto& c : s)
    if (c == '.') c = kDecimalSeparator;
  return s;
}

}  // namespace zv::fmt_settings
