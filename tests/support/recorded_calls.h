#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/firebird_database.h"

// The calls an import run makes, recorded by the CRM database itself: each
// import procedure gets a first statement that keeps its inputs in a table of
// its own (REC_<procedure>, numbered in call order), and then does its work as
// before. A later replay makes the same calls with the same values.
namespace zv::test {

// The import procedures whose calls are recorded, in the order of the phases.
const std::vector<std::string>& ImportProcedures();

// Adds the recording to every import procedure of `database`.
void RecordCalls(const std::string& database);

// The inputs of one recorded call: name -> value as the checks read texts
// (TestDatabase::Rows).
using RecordedCall = std::map<std::string, std::string>;

// Every recorded call of `procedure` in `database`, in call order.
std::vector<RecordedCall> RecordedCallsOf(const TestDatabase& database, const std::string& procedure);

}  // namespace zv::test
