#pragma once

#include <memory>
#include <string>

#include "shell/opcje.h"
#include "tests/support/child_program.h"
#include "tests/support/temp_dir.h"
#include "tools/fppcs-dataset/dataset_options.h"

namespace zv::test {

// A SQL Server stand-in of a test's own: an FPP CS database in a fresh temp
// directory, served on a free port of 127.0.0.1 until the object goes, then
// removed. A server that does not end cleanly (a sanitizer report included)
// fails the test.
class StandinServer {
 public:
  static constexpr const char* kUser = "fppcs";
  // With the characters a connection string must escape, and Polish letters.
  static constexpr const char* kPassword = "Zaż}ółć;{=gęślą";
  static constexpr const char* kDatabase = "FPPCS";

  // Serves a database generated from `options`.
  explicit StandinServer(const dataset::DatasetOptions& options, std::string password = kPassword);
  // Serves the FPP CS tables with the rows `data_sql` adds (run after the
  // schema, in one transaction).
  explicit StandinServer(const std::string& data_sql, std::string password = kPassword);
  ~StandinServer();
  StandinServer(const StandinServer&) = delete;
  StandinServer& operator=(const StandinServer&) = delete;

  // Serves DatabasePath() as it is now: the stand-in reads the file only when
  // it starts, so a test that changed the file restarts it. The port changes.
  void Restart();

  int Port() const { return port_; }
  const std::string& Password() const { return password_; }
  bool Running() { return process_->Running(); }
  const std::string& DatabasePath() const { return database_path_; }
  const TempDir& Dir() const { return dir_; }
  // Driver, server, port and database, without the login.
  std::string ConnectionString(const std::string& database = kDatabase) const;
  // The same with the login added, escaped as the importer escapes it.
  std::string ConnectionStringWithLogin() const { return ConnectionStringWithLogin(password_); }
  std::string ConnectionStringWithLogin(const std::string& password, const std::string& database = kDatabase) const;
  // An import configuration that reaches this server.
  TOpcjeGImp Configuration() const { return Configuration(password_); }
  TOpcjeGImp Configuration(const std::string& password) const;

 private:
  void Start();
  void Stop();

  TempDir dir_;
  std::string database_path_ = dir_.File("fppcs.db");
  std::string password_;
  std::unique_ptr<ChildProgram> process_;
  int port_ = 0;
};

// The options of the small generated dataset, with a fixed seed and reference date.
dataset::DatasetOptions SmallDataset();

}  // namespace zv::test
