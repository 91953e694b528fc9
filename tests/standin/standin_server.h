#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// Runs a private SQL Server stand-in for one test: a fresh SQLite file made
// from the FPP CS schema plus the test's own rows, served on a free port of
// 127.0.0.1 until the object is destroyed. A server that crashes or ends with
// an error (a sanitizer report included) fails the test.
namespace zv::test {

class StandinServer {
 public:
  static constexpr const char* kUser = "fppcs";
  static constexpr const char* kPassword = "Test-Haslo.1";
  static constexpr const char* kDatabase = "FPPCS";

  // `data_sql` is run after the schema, in one transaction.
  explicit StandinServer(const std::string& data_sql);
  ~StandinServer();
  StandinServer(const StandinServer&) = delete;
  StandinServer& operator=(const StandinServer&) = delete;

  int Port() const { return port_; }
  bool Running();
  std::string ConnectionString(const std::string& password = kPassword,
                               const std::string& database = kDatabase) const;

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int exit_status_ = -1;  // once the process has ended
};

}  // namespace zv::test
