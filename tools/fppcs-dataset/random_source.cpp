#include "tools/fppcs-dataset/random_source.h"

#include <stdexcept>

namespace zv::dataset {

std::int64_t RandomSource::Between(std::int64_t lo, std::int64_t hi) {
  if (hi < lo) throw std::invalid_argument("RandomSource::Between: empty range");
  const std::uint64_t range = static_cast<std::uint64_t>(hi - lo) + 1;
  if (range > (std::uint64_t{1} << 32)) throw std::invalid_argument("RandomSource::Between: range too wide");
  // Rejection keeps every value equally likely: draws past the last whole
  // multiple of the range are thrown away.
  const std::uint64_t span = std::uint64_t{1} << 32;
  const std::uint64_t limit = span - span % range;
  std::uint64_t draw;
  do {
    draw = engine_();
  } while (draw >= limit);
  return lo + static_cast<std::int64_t>(draw % range);
}

double RandomSource::Real(double lo, double hi) {
  const std::uint64_t high = engine_() >> 5;  // 27 bits
  const std::uint64_t low = engine_() >> 6;   // 26 bits
  const double unit = static_cast<double>((high << 26) | low) / static_cast<double>(std::uint64_t{1} << 53);
  return lo + unit * (hi - lo);
}

}  // namespace zv::dataset
