#include "tests/standin/standin_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zv::test {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void CreateDatabase(const std::filesystem::path& file, const std::string& data_sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + file.string());
  // The error text is copied before sqlite3_free releases it.
  const std::string script = ReadFile(ZV_STANDIN_SCHEMA) + "BEGIN;\n" + data_sql + "\nCOMMIT;\n";
  char* error = nullptr;
  const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("test data: " + message);
}

}  // namespace

StandinServer::StandinServer(const std::string& data_sql) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zv-standin-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so the buffer must be writable.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  const auto db = dir_ / "fppcs.sqlite";
  const auto port_file = dir_ / "port";
  CreateDatabase(db, data_sql);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
    setenv("ZEVAZAV_STANDIN_PASSWORD", kPassword, 1);
    setenv("ZEVAZAV_STANDIN_USER", kUser, 1);
    setenv("ZEVAZAV_STANDIN_DATABASE", kDatabase, 1);
    execl(ZV_STANDIN_BINARY, ZV_STANDIN_BINARY, "serve", "--db", db.c_str(), "--port", "0", "--port-file",
          port_file.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit keeps the child from running the parent's destructors.
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(port_file);
    // Polls every 20 ms for up to 20 s; a child that has already exited ends the wait at once.
    if (in >> port_) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::filesystem::remove_all(dir_);
      throw std::runtime_error("the stand-in exited at start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  std::filesystem::remove_all(dir_);
  throw std::runtime_error("the stand-in did not start");
}

StandinServer::~StandinServer() {
  if (Running()) {
    kill(pid_, SIGTERM);
    waitpid(pid_, &exit_status_, 0);
  }
  EXPECT_TRUE(WIFEXITED(exit_status_) && WEXITSTATUS(exit_status_) == 0)
      << "the stand-in ended with wait status " << exit_status_;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool StandinServer::Running() {
  // exit_status_ is set only once a wait has reaped the process, so later calls skip waitpid.
  if (exit_status_ != -1) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == 0) return true;
  exit_status_ = status;
  return false;
}

std::string StandinServer::ConnectionString(const std::string& password, const std::string& database) const {
  return "DRIVER=" ZV_TDS_ODBC_DRIVER ";SERVER=127.0.0.1;PORT=" + std::to_string(port_) + ";DATABASE=" + database +
         ";UID=" + kUser + ";PWD=" + password + ";TDS_Version=7.4;ClientCharset=UTF-8";
}

}  // namespace zv::test
