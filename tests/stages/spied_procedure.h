#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "target/data_module.h"
#include "target/pass_dm.h"
#include "target/value.h"
#include "tests/support/firebird_database.h"

// What the writer tests share: a CRM database with the target module
// connected to it, and a spy in place of one of its import procedures.
namespace zv::test {

// A CRM database of the test's own and the target module connected to it.
class CrmTarget {
 public:
  CrmTarget();

  TDM& Crm() { return *dm_; }
  void Sql(const std::string& script) { ExecuteScript(db_.Name(), script); }
  std::vector<std::string> Column(const std::string& sql) { return db_.Column(sql); }
  // Every row of a query as values, for what texts cannot tell (a null, a date).
  std::vector<std::vector<fb::Value>> Rows(const std::string& sql);

 private:
  CrmDatabase db_;
  TPassDM pass_dm_;
  std::unique_ptr<TDM> dm_;
};

// Inputs as a spy received them: name -> declared type + " " + value ("<null>"
// for null). Values: numbers as written by fmt ("12.5"), date-times as
// "yyyy-mm-dd hh:nn:ss.zzz", texts as they are.
using Received = std::map<std::string, std::string>;

// A procedure of the CRM database replaced by a spy with the same parameter
// list: it keeps what each input received in T_WEJSCIA and answers the
// outputs T_ODPOWIEDZ names (null for the others), or fails when it names BLAD.
class SpiedProcedure {
 public:
  SpiedProcedure(CrmTarget& crm, std::string name);

  void Answer(const std::string& output, int value);
  void Fail() { Answer("BLAD", 1); }
  Received LastCall();
  void Forget();
  std::vector<std::string> InputNames() const;
  // The declared type of a parameter ("?" for a name the procedure lacks).
  std::string TypeOf(const std::string& name) const;

 private:
  struct Parameter {
    std::string name;
    bool output = false;
    std::string type;  // as declared: INTEGER, SMALLINT, DOUBLE PRECISION, TIMESTAMP, VARCHAR(n), BLOB SUB_TYPE 1
  };

  std::vector<Parameter> ReadParameters();
  std::string SpyDefinition() const;

  CrmTarget& crm_;
  std::string name_;
  std::vector<Parameter> parameters_;
};

}  // namespace zv::test
