#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Source keys as the FPP CS data spells them: Polish words with their
// diacritics, each made unique by a number, in mixed letter case.
namespace zv::bench {

// `count` distinct keys such as "Źródłowski Łódź 0004711", "GÓRSKI KRAKÓW
// 0000012" or "wójcik gdańsk 0000003" (each case in a third of them). The same
// seed gives the same keys.
std::vector<std::string> MixedCaseKeys(std::size_t count, std::uint32_t seed);

// The key in another letter case (upper-cased, or lower-cased when it already
// is upper case): what a later phase may look up.
std::string OtherCase(const std::string& key);

}  // namespace zv::bench
