#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/opcje.h"
#include "tests/support/child_program.h"
#include "tests/support/temp_dir.h"
#include "tools/fppcs-dataset/dataset_options.h"

namespace zv::test {

// The FPP CS tables a stand-in serves: a SQLite file made for the stand-in
// (generated, or the empty tables with a test's own rows), or one that
// exists already.
class SourceDataset {
 public:
  // Generated from `options`.
  SourceDataset(const dataset::DatasetOptions& options) : generated_(options) {}
  // Generated from `options`, then changed by `changes` (SQLite statements
  // run in one transaction: rows added, altered or deleted, a table dropped).
  static SourceDataset Changed(const dataset::DatasetOptions& options, std::string changes) {
    return SourceDataset(options, std::move(changes), {});
  }
  // The empty tables with the rows `rows_sql` adds (one transaction).
  static SourceDataset Rows(std::string rows_sql) { return SourceDataset(std::nullopt, std::move(rows_sql), {}); }
  // A file served as it is: never changed or removed.
  static SourceDataset File(std::string path) { return SourceDataset(std::nullopt, {}, std::move(path)); }

 private:
  friend class StandinServer;
  // Writes a dataset made for the stand-in to `path`; the file to serve:
  // `path`, or the existing file.
  std::string Make(const std::string& path) const;

  SourceDataset(std::optional<dataset::DatasetOptions> generated, std::string sql, std::string file)
      : generated_(std::move(generated)), sql_(std::move(sql)), file_(std::move(file)) {}

  std::optional<dataset::DatasetOptions> generated_;
  std::string sql_;
  std::string file_;
};

// The options of the small generated dataset, with a fixed seed and reference date.
dataset::DatasetOptions SmallDataset();

// A SQL Server stand-in of a test's own, serving an FPP CS dataset on a free
// port of 127.0.0.1 until the object goes; its files (the dataset made for it
// among them) live in a fresh temp directory removed with it. A server that
// does not end cleanly (a sanitizer report included) fails the test.
//
//   StandinServer source{SmallDataset()};
//   StandinServer source{SourceDataset::Changed(SmallDataset(), "DELETE FROM KONTRAH WHERE K_KOD = 'X'")};
//   StandinServer source{SourceDataset::Rows("INSERT INTO grupy VALUES ('A', 'Artykuły');")};
class StandinServer {
 public:
  static constexpr const char* kUser = "fppcs";
  // With the characters a connection string must escape, and Polish letters.
  static constexpr const char* kPassword = "Zaż}ółć;{=gęślą";
  static constexpr const char* kDatabase = "FPPCS";

  explicit StandinServer(const SourceDataset& dataset, std::string password = kPassword, std::string user = kUser);
  ~StandinServer();
  StandinServer(const StandinServer&) = delete;
  StandinServer& operator=(const StandinServer&) = delete;

  // Serves DatabasePath() as it is now: the stand-in reads the file only when
  // it starts, so a test that changed the file restarts it. The port changes.
  void Restart();
  // Ends the server at once (SIGKILL), as a crash would: its connections
  // break in the middle of whatever they carry. Restart serves again.
  void Kill();

  int Port() const { return port_; }
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }
  bool Running() { return process_->Running(); }
  // The SQLite file served.
  const std::string& DatabasePath() const { return database_path_; }
  const TempDir& Dir() const { return dir_; }
  // Driver, server, port and database, without the login: what a CRM
  // configuration names as its server. The driver is named as the ODBC
  // driver manager registers it, which holds on every architecture.
  std::string ConnectionString(const std::string& database = kDatabase) const;
  // The same through another port of 127.0.0.1 (a relay in front of the server).
  std::string ConnectionStringVia(int port) const;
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
  std::string database_path_;
  std::string user_;
  std::string password_;
  std::unique_ptr<ChildProgram> process_;
  int port_ = 0;
  bool killed_ = false;
};

}  // namespace zv::test
