#include "tests/target/test_database.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "target/query.h"
#include "target/transaction.h"

namespace zv::test {
namespace {

std::string Env(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string Port() { return Env("ZEVAZAV_FB_PORT", "3051"); }

}  // namespace

std::string ServerHost() { return "127.0.0.1/" + Port(); }

std::string ServerDataDir() { return Env("ZEVAZAV_FB_ROOT", "/tmp/zevazav-firebird-" + Port()) + "/data"; }

fb::Credentials Sysdba() { return {"SYSDBA", Env("ZEVAZAV_SYSDBA_PASSWORD", "masterkey")}; }

std::string UniqueName(const std::string& stem) {
  static std::atomic<int> counter{0};
  static const unsigned salt = std::random_device{}();
  return fmt::format("{}-{}-{:x}-{}", stem, getpid(), salt, ++counter);
}

TestDatabase::TestDatabase() : path_(ServerDataDir() + "/" + UniqueName("target-test") + ".fdb") {
  fb::Connection::CreateDatabase(Name(), Sysdba());
}

TestDatabase::~TestDatabase() {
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

void ExecuteScript(const std::string& database, const std::string& script) {
  fb::Connection connection;
  connection.Attach(database, Sysdba());
  fb::Transaction transaction(connection);
  std::istringstream lines(script);
  std::string statement, line;
  auto run = [&] {
    if (statement.find_first_not_of(" \r\n\t") == std::string::npos) return;
    fb::ExecuteSql(transaction, statement);
    // Later statements may use what this one defined.
    transaction.Commit();
    statement.clear();
  };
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
