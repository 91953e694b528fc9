#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/stages/crm_target.h"

namespace zv::test {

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
