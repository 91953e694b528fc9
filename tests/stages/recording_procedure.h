#pragma once

#include <map>
#include <string>
#include <vector>

#include "target/value.h"

// An import procedure of a CRM test database turned into a recorder: the same
// name and parameter list (the CRM's own, tests/db/parametry.expected), a body
// that stores every input of a call in a row of its own table and answers
// fixed outputs. A writer's every parameter can then be read back by name.
namespace zv::test {

// Replaces `procedure` in `database` (host:path); each call answers `outputs`
// (output name -> integer).
void RecordCalls(const std::string& database, const std::string& procedure, const std::map<std::string, int>& outputs);

// The inputs of every recorded call in call order, by parameter name.
std::vector<std::map<std::string, fb::Value>> RecordedCalls(const std::string& database, const std::string& procedure);

}  // namespace zv::test
