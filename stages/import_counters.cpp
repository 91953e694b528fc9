/*
 * Clears a stage's counter slots and adds a page's slots into the run's totals, slot by slot.
 */
#include "stages/import_counters.h"

namespace zv {

void ClearCounters(ImportCounters& counters) { counters.slot.fill(0); }

void AddCounters(ImportCounters& total, const ImportCounters& page) {
  for (std::size_t i = 0; i < total.slot.size(); ++i) total.slot[i] += page.slot[i];
}

}  // namespace zv
