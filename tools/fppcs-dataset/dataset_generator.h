#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/fppcs-dataset/dataset_options.h"

namespace zv::dataset {

struct DatasetSummary {
  std::int64_t groups = 0;
  std::int64_t goods = 0;
  std::int64_t contractors = 0;
  std::int64_t documents = 0;       // TRANHEAD rows
  std::int64_t document_lines = 0;  // TRANELEM rows: items, payments and other entries
  std::int64_t item_extras = 0;     // FAKTELEM rows
};

// Writes a new FPP CS database into `path` (replacing the file): the stand-in's
// schema and the rows drawn from the options, in one transaction. The same
// options give the same content.
DatasetSummary GenerateDataset(const DatasetOptions& options, const std::string& path);

// The stand-in's FPP CS schema (SQLite DDL).
std::string_view FppcsSchemaSql();

// The FPP CS day number of a date: day 36163 is 1 January 1900.
int FppDayNumber(TDateTime date);

}  // namespace zv::dataset
