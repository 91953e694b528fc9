#pragma once

#include <array>
#include <cstdint>

namespace zv {

// The five counter slots of a stage; each stage gives them its own meaning
// and prints them in its own order.
struct ImportCounters {
  std::array<std::int32_t, 5> slot{};
};

void ClearCounters(ImportCounters& counters);
// Adds every slot of `page` into the same slot of `total`.
void AddCounters(ImportCounters& total, const ImportCounters& page);

}  // namespace zv
