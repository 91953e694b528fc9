/*
 * Builds reproducible keys from random Polish surnames and cities, kept distinct by their index,
 * and respells a key in another letter case for lookups.
 */
#include "bench/polish_keys.h"

#include <fmt/format.h>

#include "platform/text.h"
#include "tools/fppcs-dataset/polish_words.h"
#include "tools/fppcs-dataset/random_source.h"

namespace zv::bench {

std::vector<std::string> MixedCaseKeys(std::size_t count, std::uint32_t seed) {
  dataset::RandomSource random(seed);
  std::vector<std::string> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string key = fmt::format("{} {} {:07}", random.Pick(dataset::words::SurnamesMale()),
                                        random.Pick(dataset::words::Cities()).name, i);
    // Cases cycle by index: 0 as generated, 1 upper, 2 lower, then again.
    switch (i % 3) {
      case 0: keys.push_back(key); break;
      case 1: keys.push_back(text::UpperCase(key)); break;
      default: keys.push_back(text::LowerCase(key)); break;
    }
  }
  return keys;
}

std::string OtherCase(const std::string& key) {
  std::string upper = text::UpperCase(key);
  // A mixed or lower-case key comes back upper case; only an all-upper key comes back lower case.
  return upper == key ? text::LowerCase(key) : upper;
}

}  // namespace zv::bench
