#pragma once

#include <sys/types.h>

#include <string>

#include "shell/opcje.h"
#include "tests/source/temp_dir.h"
#include "tools/fppcs-dataset/dataset_options.h"

namespace zv::test {

// A SQL Server stand-in of its own for a test: a generated FPP CS database in a
// fresh temp directory, served on a free port, stopped and removed with the object.
class StandinServer {
 public:
  // Login "fppcs"; the password has the characters a connection string must escape.
  static constexpr const char* kUser = "fppcs";
  static constexpr const char* kPassword = "Zaż}ółć;{=gęślą";

  explicit StandinServer(const dataset::DatasetOptions& options);
  ~StandinServer();
  StandinServer(const StandinServer&) = delete;
  StandinServer& operator=(const StandinServer&) = delete;

  int Port() const { return port_; }
  const std::string& DatabasePath() const { return database_path_; }
  const TempDir& Dir() const { return dir_; }
  // Driver, server and database, without the login.
  std::string ConnectionString() const;
  // A configuration that reaches this server.
  TOpcjeGImp Configuration(const std::string& password = kPassword) const;

 private:
  TempDir dir_;
  std::string database_path_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The options of the small dataset the source tests use, with a fixed reference date.
dataset::DatasetOptions SmallDataset();

}  // namespace zv::test
