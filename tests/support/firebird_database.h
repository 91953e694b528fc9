#pragma once

#include <string>
#include <vector>

#include "target/connection.h"

// The private test server (scripts/firebird-server) and fresh databases on it.
namespace zv::test {

// "127.0.0.1/<port>" of the private server, from ZEVAZAV_FB_PORT (default 3051).
std::string ServerHost();
// The directory the server keeps test databases in.
std::string ServerDataDir();
// The administrator login of the private server (ZEVAZAV_SYSDBA_PASSWORD).
fb::Credentials Sysdba();

// A WIN1250 dialect-1 database created on the private server for one test
// and dropped at its end: empty, or the CRM reference database
// (scripts/crm-db create), whose PARAMETRY row holds the administrator
// password of the server and whose BAZA_NR is 1.
class TestDatabase {
 public:
  enum class Schema { kEmpty, kCrm };

  explicit TestDatabase(Schema schema = Schema::kEmpty);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // The file on the server's machine.
  const std::string& Path() const { return path_; }
  // host:path, what a connection attaches to.
  std::string Name() const { return ServerHost() + ":" + path_; }

 private:
  std::string path_;
};

class CrmDatabase : public TestDatabase {
 public:
  CrmDatabase() : TestDatabase(Schema::kCrm) {}
};

// Runs one or more statements (separated by lines holding only "^") as
// SYSDBA in their own transaction, committed.
void ExecuteScript(const std::string& database, const std::string& script);

// The first column of every row of a query, as texts, read as SYSDBA in a
// transaction of its own: what others have committed.
std::vector<std::string> QueryColumn(const std::string& database, const std::string& sql);

}  // namespace zv::test
