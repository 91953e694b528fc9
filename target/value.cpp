/*
 * Converts the variant held by Value into each requested type with std::visit, one lambda per
 * stored kind. Texts are trimmed and must parse completely. Floating-point values are rounded to
 * integers within a checked range. Null converts to zero or an empty string.
 */
#include "target/value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/error.h"
#include "platform/formatting.h"
#include "platform/text.h"

namespace zv::fb {
namespace {

// Combines the lambdas into one visitor, and the deduction guide below lets Overloaded{...} be
// written without template arguments.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

[[noreturn]] void NotANumber(const std::string& s) { throw Error(fmt::format("\"{}\" nie jest poprawną liczbą", s)); }

// Numbers written by people or by this program: "." or "," as the decimal separator.
double ParseFloat(const std::string& s) {
  std::string t = text::Trim(s);
  // A comma is turned into a point, so "1,5" and "1.5" both give 1.5.
  for (char& c : t)
    if (c == ',') c = '.';
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole trimmed text must be consumed, so "12abc" or an empty text raises.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) NotANumber(s);
  return v;
}

std::int64_t ParseInt64(const std::string& s) {
  const std::string t = text::Trim(s);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // "12.0" fails here because parsing stops at the point, so integer text must have no fraction.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) NotANumber(s);
  return v;
}

std::int64_t RoundToInt64(double v) {
  // 9.2e18 is just below the int64 maximum (about 9.22e18), which keeps llround from overflowing.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) throw Error(fmt::format("Liczba {} jest poza zakresem", v));
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  return std::llround(v);
}

}  // namespace

std::int64_t Value::AsInt64() const {
  return std::visit(Overloaded{
                        [](std::monostate) -> std::int64_t { return 0; },
                        [](std::int64_t v) { return v; },
                        [](double v) { return RoundToInt64(v); },
                        [](const std::string& v) { return ParseInt64(v); },
                        [](DateTimeValue v) { return RoundToInt64(std::trunc(v.days)); },
                    },
                    v_);
}

std::int32_t Value::AsInteger() const {
  const std::int64_t v = AsInt64();
  // The range is checked on the 64-bit result, so 3000000000 raises instead of wrapping.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw Error(fmt::format("Liczba {} nie mieści się w 32 bitach", v));
  return static_cast<std::int32_t>(v);
}

double Value::AsFloat() const {
  return std::visit(Overloaded{
                        [](std::monostate) { return 0.0; },
                        [](std::int64_t v) { return static_cast<double>(v); },
                        [](double v) { return v; },
                        [](const std::string& v) { return ParseFloat(v); },
                        [](DateTimeValue v) { return v.days; },
                    },
                    v_);
}

std::string Value::AsString() const {
  return std::visit(Overloaded{
                        [](std::monostate) { return std::string(); },
                        [](std::int64_t v) { return std::to_string(v); },
                        [](double v) { return fmt_settings::FloatToStr(v); },
                        [](const std::string& v) { return v; },
                        [](DateTimeValue v) { return fmt_settings::DateTimeToStr(v.days); },
                    },
                    v_);
}

TDateTime Value::AsDateTime() const {
  return std::visit(Overloaded{
                        [](std::monostate) { return TDateTime{0}; },
                        [](std::int64_t v) { return static_cast<TDateTime>(v); },
                        [](double v) { return TDateTime{v}; },
                        [](const std::string& v) -> TDateTime { throw Error(fmt::format("\"{}\" nie jest datą", v)); },
                        [](DateTimeValue v) { return v.days; },
                    },
                    v_);
}

}  // namespace zv::fb
