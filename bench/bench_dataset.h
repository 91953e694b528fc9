#pragma once

#include <filesystem>
#include <string>

namespace zv::bench {

// The bench-size FPP CS dataset in `dir`: generated on first use (a fixed seed
// and reference date, so every run reads the same rows) and reused while the
// file is there. Delete the directory to generate it again.
std::string BenchDataset(const std::filesystem::path& dir);

}  // namespace zv::bench
