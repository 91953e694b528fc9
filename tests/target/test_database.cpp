/*
 * Creates and drops throwaway Firebird databases for the tests, and gathers the small helpers they
 * share. The server address, data directory and SYSDBA password come from environment variables,
 * each with a default. TestDatabase creates a uniquely named database file in its constructor and
 * drops it in its destructor. ScopedEnv swaps an environment variable for one scope, FreePort
 * finds a closed local port, and ExecuteScript runs a script one statement at a time.
 */
#include "tests/target/test_database.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "target/query.h"
#include "target/transaction.h"

namespace zv::test {
namespace {

// An unset variable and one set to the empty string both give the fallback.
std::string Env(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string Port() { return Env("ZEVAZAV_FB_PORT", "3051"); }

}  // namespace

std::string ServerHost() { return "127.0.0.1/" + Port(); }

// The default root depends on the port, so servers on different ports get different data
// directories; with no variables set this gives /tmp/zevazav-firebird-3051/data.
std::string ServerDataDir() { return Env("ZEVAZAV_FB_ROOT", "/tmp/zevazav-firebird-" + Port()) + "/data"; }

fb::Credentials Sysdba() { return {"SYSDBA", Env("ZEVAZAV_SYSDBA_PASSWORD", "masterkey")}; }

std::string UniqueName(const std::string& stem) {
  static std::atomic<int> counter{0};
  static const unsigned salt = std::random_device{}();
  // The process id and random salt keep names from separate test processes apart, and the atomic
  // counter keeps names within one process apart across threads; e.g. stem target-test, pid 4242
  // and salt 1a2b give target-test-4242-1a2b-3 on the third call.
  return fmt::format("{}-{}-{:x}-{}", stem, getpid(), salt, ++counter);
}

TestDatabase::TestDatabase(Schema schema) : path_(ServerDataDir() + "/" + UniqueName("target-test") + ".fdb") {
  // An empty schema is created directly; any other schema goes through the crm-db script, which
  // must exit with 0 or the constructor throws and the destructor never runs.
  if (schema == Schema::kEmpty) {
    fb::Connection::CreateDatabase(Name(), Sysdba());
    return;
  }
  const std::string command = fmt::format("'{}/scripts/crm-db' create '{}'", ZV_SOURCE_DIR, Name());
  if (std::system(command.c_str()) != 0) throw std::runtime_error("crm-db create failed for " + Name());
}

TestDatabase::~TestDatabase() {
  // Errors are caught so that no exception leaves the destructor; when the drop fails, the file is
  // removed from disk directly and that error is ignored.
  try {
    fb::Connection connection;
    connection.Attach(Name(), Sysdba());
    connection.DropDatabase();
  } catch (const std::exception& e) {
    std::cerr << "dropping test database " << path_ << ": " << e.what() << std::endl;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // The previous value, if any, is kept so the destructor can restore it; a variable that was
  // unset is unset again.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) setenv(name_.c_str(), value->c_str(), 1);
  else unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_) setenv(name_.c_str(), old_->c_str(), 1);
  else unsetenv(name_.c_str());
}

int FreePort() {
  // Binding to port 0 (the zeroed address) lets the kernel pick a free loopback port, which
  // getsockname then reads back. The port is free only at the time of the call; another process
  // may take it after close.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free port");
  // Bound but not listening: a connection to it is refused.
  ::close(fd);
  return ntohs(address.sin_port);
}

void ExecuteScript(const std::string& database, const std::string& script) {
  fb::Connection connection;
  connection.Attach(database, Sysdba());
  fb::Transaction transaction(connection);
  std::istringstream lines(script);
  std::string statement, line;
  // Runs the gathered statement and commits it, skipping text that is only whitespace, such as
  // what lies between two consecutive ^ lines.
  auto run = [&] {
    if (statement.find_first_not_of(" \r\n\t") == std::string::npos) return;
    fb::ExecuteSql(transaction, statement);
    // Later statements may use what this one defined.
    transaction.Commit();
    statement.clear();
  };
  // A line holding only ^ ends a statement; other lines are appended with their newline. The run
  // after the loop executes a last statement with no ^ after it, so a one-line script such as
  // create table W (ID integer) still runs.
  while (std::getline(lines, line)) {
    if (line == "^") {
      run();
    } else {
      statement += line + "\n";
    }
  }
  run();
  if (transaction.Active()) transaction.Commit();
}

}  // namespace zv::test
