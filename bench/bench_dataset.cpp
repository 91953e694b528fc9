/*
 * Generates a dataset into a SQLite file on first request and returns its path on later calls;
 * BenchDataset is GeneratedDataset with the bench preset under a fixed name.
 */
#include "bench/bench_dataset.h"

#include <unistd.h>

#include <iostream>

#include "platform/datetime.h"
#include "tools/fppcs-dataset/dataset_generator.h"

namespace zv::bench {

std::string BenchDataset(const std::filesystem::path& dir) {
  return GeneratedDataset(dir, "fppcs-bench-seed1", dataset::PresetOptions("bench"));
}

std::string GeneratedDataset(const std::filesystem::path& dir, const std::string& name,
                             dataset::DatasetOptions options) {
  const std::filesystem::path file = dir / (name + ".sqlite");
  // Reuse rests on the path alone: a file made earlier under this name with other options is
  // returned as it is.
  if (std::filesystem::exists(file)) return file.string();
  std::filesystem::create_directories(dir);
  options.seed = 1;
  options.reference_date = EncodeDate(2024, 3, 31);
  std::cerr << "Generating the dataset " << file << " (once)..." << std::endl;
  // Written under another name and renamed, so that a run cut short leaves no half file.
  const std::filesystem::path partial = dir / ("partial-" + std::to_string(getpid()) + ".sqlite");
  dataset::GenerateDataset(options, partial.string());
  std::filesystem::rename(partial, file);
  return file.string();
}

}  // namespace zv::bench
