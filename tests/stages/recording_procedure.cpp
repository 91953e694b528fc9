/*
 * Turns a CRM import procedure into a recorder and reads back what it recorded. The parameter list
 * comes from tests/db/parametry.expected, one parameter per line. RecordCalls creates a REC_ table
 * with a counter column N, fed by a generator, and one column per input. It then alters the
 * procedure so its body inserts each call's inputs and assigns fixed integer outputs.
 * RecordedCalls reads the rows back in N order, which is call order.
 */
#include "tests/stages/recording_procedure.h"

#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/text.h"
#include "target/connection.h"
#include "target/query.h"
#include "target/transaction.h"
#include "tests/support/files.h"
#include "tests/support/firebird_database.h"

namespace zv::test {
namespace {

struct Parameter {
  std::string name;
  std::string type;
};

struct ParameterList {
  std::vector<Parameter> outputs;
  std::vector<Parameter> inputs;
};

// Lines of other procedures are skipped; inputs and outputs keep the file's order. No inputs at
// all raises runtime_error, which catches an unknown procedure name.
ParameterList ParametersOf(const std::string& procedure) {
  ParameterList list;
  for (const auto& line : ReadLines(std::string(ZV_SOURCE_DIR) + "/tests/db/parametry.expected")) {
    std::istringstream fields(line);
    std::string name, direction, position, parameter, type;
    fields >> name >> direction >> position >> parameter;
    // The rest of the line is the type, so a type holding spaces stays whole; Trim drops the
    // separating blank.
    std::getline(fields, type);
    if (name != procedure) continue;
    (direction == "OUT" ? list.outputs : list.inputs).push_back({parameter, text::Trim(type)});
  }
  if (list.inputs.empty()) throw std::runtime_error("no parameter list of " + procedure);
  return list;
}

std::string Table(const std::string& procedure) { return "REC_" + procedure; }

// Gives comma-separated "NAME TYPE" pairs, usable both as column definitions and as a procedure's
// parameter list.
std::string Declarations(const std::vector<Parameter>& parameters) {
  std::string text;
  for (const Parameter& p : parameters) text += (text.empty() ? "" : ", ") + p.name + " " + p.type;
  return text;
}

}  // namespace

void RecordCalls(const std::string& database, const std::string& procedure, const std::map<std::string, int>& outputs) {
  const ParameterList list = ParametersOf(procedure);
  // N takes the generator's next value on each call, so ordering by N gives the calls in the order
  // they were made.
  std::string names = "N", values = "GEN_ID(GEN_" + Table(procedure) + ", 1)";
  for (const Parameter& p : list.inputs) {
    names += ", " + p.name;
    values += ", :" + p.name;
  }
  std::string answers;
  // outputs.at throws when an output has no answer given, before the database is touched.
  for (const Parameter& p : list.outputs) answers += "  " + p.name + " = " + std::to_string(outputs.at(p.name)) + ";\n";
  ExecuteScript(database, "CREATE TABLE " + Table(procedure) + " (N INTEGER, " + Declarations(list.inputs) + ")\n^\n" +
                              "CREATE GENERATOR GEN_" + Table(procedure));
  // ALTER keeps the procedure's name and parameters, so callers reach the recorder unchanged.
  ExecuteScript(database, "ALTER PROCEDURE " + procedure + " (" + Declarations(list.inputs) + ")\nRETURNS (" +
                              Declarations(list.outputs) + ")\nAS\nBEGIN\n  INSERT INTO " + Table(procedure) + " (" +
                              names + ") VALUES (" + values + ");\n" + answers + "END");
}

std::vector<std::map<std::string, fb::Value>> RecordedCalls(const std::string& database, const std::string& procedure) {
  fb::Connection connection;
  connection.Attach(database, Sysdba());
  fb::Transaction transaction(connection);
  fb::Query query(connection, transaction, "SELECT * FROM " + Table(procedure) + " ORDER BY N");
  std::vector<std::map<std::string, fb::Value>> calls;
  const ParameterList list = ParametersOf(procedure);
  for (query.Open(); !query.Eof(); query.Next()) {
    auto& call = calls.emplace_back();
    // Only input columns are copied; N serves just for ordering.
    for (const Parameter& p : list.inputs) call[p.name] = query.Field(p.name);
  }
  query.Close();
  transaction.Commit();
  return calls;
}

}  // namespace zv::test
