#pragma once

#include <filesystem>
#include <string>

#include "shell/opcje.h"
#include "tools/fppcs-dataset/dataset_options.h"

namespace zv::bench {

// The bench-size FPP CS dataset in `dir`: generated on first use (a fixed seed
// and reference date, so every run reads the same rows) and reused while the
// file is there. Delete the directory to generate it again.
std::string BenchDataset(const std::filesystem::path& dir);

// The same for a dataset of other sizes, kept in `dir` under `name`.
std::string GeneratedDataset(const std::filesystem::path& dir, const std::string& name,
                             dataset::DatasetOptions options);

// A SQL Server stand-in serving `database` on a free port of 127.0.0.1: started
// as a daemon, its pid and port files in a private temp directory, and stopped
// (the directory removed) with the object. The login is the stand-in's own
// setting (ZEVAZAV_STANDIN_USER, ZEVAZAV_STANDIN_PASSWORD, both "fppcs" by default).
class StandinProcess {
 public:
  StandinProcess(std::string program, const std::string& database);
  ~StandinProcess();
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  // A configuration whose server, login and password reach this instance
  // through the FreeTDS driver.
  TOpcjeGImp Configuration() const;

 private:
  std::string program_;
  std::filesystem::path dir_;
  int port_ = 0;
};

}  // namespace zv::bench
