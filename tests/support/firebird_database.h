#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "target/connection.h"
#include "target/query.h"
#include "target/value.h"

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

  // Reading for checks: each call attaches as the administrator and reads in
  // a transaction of its own, so it sees what others committed and nothing
  // they have not. Values read as texts are those of fb::Value::AsString
  // (NULL is the empty text, a number has a decimal comma, a date reads
  // "dd.mm.yyyy hh:nn:ss").
  using Row = std::vector<std::string>;
  // Every row of a query, every column as text.
  std::vector<Row> Rows(const std::string& sql) const;
  // The first column of every row, as texts.
  std::vector<std::string> Column(const std::string& sql) const;
  // The first column of a query that has exactly one row (anything else
  // throws), such as a count or a column of one keyed row.
  fb::Value Value(const std::string& sql) const;
  std::int64_t Integer(const std::string& sql) const { return Value(sql).AsInt64(); }
  // Every row of a query, for what texts cannot tell (a NULL from an empty
  // text, a date as a TDateTime).
  void ForEachRow(const std::string& sql, const std::function<void(const fb::Query&)>& read) const;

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

}  // namespace zv::test
