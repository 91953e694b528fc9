/*
 * Turns a preset name into generation options: "small" keeps the DatasetOptions defaults, while
 * "demo" and "bench" raise the counts and the time span and leave seed, items_min and
 * reference_date at their defaults.
 */
#include "tools/fppcs-dataset/dataset_options.h"

#include <stdexcept>
#include <string>

namespace zv::dataset {

DatasetOptions PresetOptions(std::string_view size) {
  DatasetOptions options;
  if (size == "small") return options;
  if (size == "demo") {
    options.contractors = 2500;
    options.goods = 3000;
    options.invoices = 6000;
    options.warehouse_docs = 2000;
    options.items_max = 12;
    options.months = 12;
    return options;
  }
  if (size == "bench") {
    options.contractors = 50000;
    options.goods = 100000;
    options.invoices = 150000;
    options.warehouse_docs = 50000;
    options.items_max = 10;
    options.months = 24;
    return options;
  }
  // The comparison is exact and case-sensitive.
  throw std::invalid_argument("unknown size '" + std::string(size) + "' (small, demo or bench)");
}

}  // namespace zv::dataset
