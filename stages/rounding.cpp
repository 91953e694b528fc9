#include "stages/rounding.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/error.h"

namespace zv {

std::int64_t RoundHalfAway(long double x) {
  // The default rounding mode rounds an exact tie to the even neighbour.
  const long double magnitude = std::nearbyint(std::fabs(x) + 1e-8L);
  constexpr long double kLimit = 9223372036854775807.0L;  // 2^63 - 1, exact in long double
  if (!(magnitude <= kLimit))
    throw Error(fmt::format("Liczba {} nie mieści się w zakresie liczb całkowitych", static_cast<double>(x)));
  const auto rounded = static_cast<std::int64_t>(magnitude);
  return x < 0 ? -rounded : rounded;
}

long double RoundToDecimals(int decimals, long double x) {
  // By repeated steps rather than a power function, so that the factor for
  // a negative count is exactly the product of the tenths.
  long double factor = 1.0L;
  for (int i = 0; i < decimals; ++i) factor *= 10.0L;
  for (int i = 0; i > decimals; --i) factor *= 0.1L;
  return static_cast<long double>(RoundHalfAway(x * factor)) / factor;
}

}  // namespace zv
