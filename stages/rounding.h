#pragma once

#include <cstdint>

// Rounding of money and quantities the way the CRM expects its figures: a
// value stored just below a half (1.005 is 1.00499999... as a double) still
// rounds up, so a tiny bias is added before rounding to the nearest.
namespace zv {

// The nearest integer to |x| + 1e-8, with the sign of x: 2.5 gives 3, -2.5
// gives -3. A tie left after the bias goes to the even integer. zv::Error when
// the result does not fit in 64 bits (or x is not a number).
std::int64_t RoundHalfAway(long double x);

// x rounded to `decimals` places (negative: to tens, hundreds...) through
// RoundHalfAway, computed in long double: 2.675 gives 2.68.
long double RoundToDecimals(int decimals, long double x);

}  // namespace zv
