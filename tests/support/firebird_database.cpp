/*
 * Finds the private Firebird test server from environment variables and manages throwaway
 * databases on it. TestDatabase creates one in its constructor (directly when empty, through the
 * crm-db script otherwise) and drops it in its destructor. Each reading method goes through
 * ForEachRow, which attaches, reads in a transaction of its own and commits. ExecuteScript runs a
 * script split at caret lines and commits after each statement.
 */
#include "tests/support/firebird_database.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "target/query.h"
#include "target/transaction.h"
#include "tests/support/unique_id.h"

namespace zv::test {
namespace {

std::string Env(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable that is unset and one that is empty both fall back, so ZEVAZAV_FB_PORT="" still
  // gives 3051.
  return v && *v ? v : fallback;
}

std::string Port() { return Env("ZEVAZAV_FB_PORT", "3051"); }

}  // namespace

std::string ServerHost() { return "127.0.0.1/" + Port(); }

std::string ServerDataDir() { return Env("ZEVAZAV_FB_ROOT", "/tmp/zevazav-firebird-" + Port()) + "/data"; }

fb::Credentials Sysdba() { return {"SYSDBA", Env("ZEVAZAV_SYSDBA_PASSWORD", "masterkey")}; }

// The path is fixed before the database exists, and UniqueId keeps the files of separate tests
// apart in the shared data directory.
TestDatabase::TestDatabase(Schema schema) : path_(ServerDataDir() + "/" + UniqueId("target-test") + ".fdb") {
  if (schema == Schema::kEmpty) {
    fb::Connection::CreateDatabase(Name(), Sysdba());
    return;
  }
  const std::string command = fmt::format("'{}/scripts/crm-db' create '{}'", ZV_SOURCE_DIR, Name());
  if (std::system(command.c_str()) != 0) throw std::runtime_error("crm-db create failed for " + Name());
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

void TestDatabase::ForEachRow(const std::string& sql, const std::function<void(const fb::Query&)>& read) const {
  fb::Connection connection;
  connection.Attach(Name(), Sysdba());
  fb::Transaction transaction(connection);
  fb::Query query(connection, transaction, sql);
  // read sees the query while it is positioned on each row; a throw from read skips Close and
  // Commit.
  for (query.Open(); !query.Eof(); query.Next()) read(query);
  query.Close();
  transaction.Commit();
}

std::vector<TestDatabase::Row> TestDatabase::Rows(const std::string& sql) const {
  std::vector<Row> rows;
  ForEachRow(sql, [&](const fb::Query& query) {
    Row& row = rows.emplace_back();
    for (std::size_t i = 0; i < query.FieldCount(); ++i) row.push_back(query.Field(i).AsString());
  });
  return rows;
}

std::vector<std::string> TestDatabase::Column(const std::string& sql) const {
  std::vector<std::string> values;
  ForEachRow(sql, [&](const fb::Query& query) { values.push_back(query.Field(std::size_t{0}).AsString()); });
  return values;
}

fb::Value TestDatabase::Value(const std::string& sql) const {
  std::vector<fb::Value> values;
  ForEachRow(sql, [&](const fb::Query& query) { values.push_back(query.Field(std::size_t{0})); });
  // Collecting every row before checking makes zero rows and several rows both throw, with the
  // count in the message, e.g. "2 rows where one was expected".
  if (values.size() != 1)
    throw std::runtime_error(fmt::format("{} rows where one was expected: {}", values.size(), sql));
  return values.front();
}

void ExecuteScript(const std::string& database, const std::string& script) {
  fb::Connection connection;
  connection.Attach(database, Sysdba());
  fb::Transaction transaction(connection);
  std::istringstream lines(script);
  std::string statement, line;
  auto run = [&] {
    // A statement that is only blanks, such as the text after a trailing "^" or an empty script,
    // is skipped rather than sent as SQL.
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
