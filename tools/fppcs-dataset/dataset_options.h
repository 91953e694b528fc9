#pragma once

#include <cstdint>
#include <string_view>

#include "platform/datetime.h"

namespace zv::dataset {

// What to generate. Counts are rows of the main tables; items per document are
// drawn from items_min..items_max (a few documents get many more).
struct DatasetOptions {
  std::uint32_t seed = 1;
  int contractors = 60;
  int goods = 150;
  int invoices = 250;       // trade documents: invoices, bills, receipts
  int warehouse_docs = 80;  // warehouse documents of types 5, 6 and 12
  int items_min = 1;
  int items_max = 6;
  TDateTime reference_date = 0;  // the last document date ("today"); 0 means today
  int months = 6;                // documents span this many months before it
};

// The named sizes: "small" (tests), "demo" and "bench". std::invalid_argument
// for any other name.
DatasetOptions PresetOptions(std::string_view size);

}  // namespace zv::dataset
