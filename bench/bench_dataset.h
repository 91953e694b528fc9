#pragma once

#include <filesystem>
#include <string>

#include "tools/fppcs-dataset/dataset_options.h"

namespace zv::bench {

// The bench-size FPP CS dataset in `dir`: generated on first use (a fixed seed
// and reference date, so every run reads the same rows) and reused while the
// file is there. Delete the directory to generate it again.
std::string BenchDataset(const std::filesystem::path& dir);

// The same for a dataset of other sizes, kept in `dir` under `name`.
std::string GeneratedDataset(const std::filesystem::path& dir, const std::string& name,
                             dataset::DatasetOptions options);

}  // namespace zv::bench
