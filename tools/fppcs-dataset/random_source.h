#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace zv::dataset {

// Random choices that come out the same for a seed on every platform: the
// Mersenne twister's output is fixed by the standard, the distributions of the
// standard library are not, so the ones used here are our own.
class RandomSource {
 public:
  explicit RandomSource(std::uint32_t seed) : engine_(seed) {}

  // A whole number from lo to hi, both included (hi - lo below 2^32).
  std::int64_t Between(std::int64_t lo, std::int64_t hi);
  int Int(int lo, int hi) { return static_cast<int>(Between(lo, hi)); }
  // A number from lo (included) to hi (excluded).
  double Real(double lo, double hi);
  // True with the probability p.
  bool Chance(double p) { return Real(0.0, 1.0) < p; }

  template <typename T>
  const T& Pick(std::span<const T> items) {
    return items[static_cast<std::size_t>(Between(0, static_cast<std::int64_t>(items.size()) - 1))];
  }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return Pick(std::span<const T>(items));
  }

  template <typename T>
  void Shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i)
      std::swap(items[i - 1], items[static_cast<std::size_t>(Between(0, static_cast<std::int64_t>(i) - 1))]);
  }

 private:
  std::mt19937 engine_;
};

}  // namespace zv::dataset
