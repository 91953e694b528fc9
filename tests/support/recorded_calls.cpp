/*
 * Rewrites each import procedure so that it records its inputs. ReadProcedure reads the parameters
 * and the source from the system tables. RecordingOf builds a REC_ table and an ALTER PROCEDURE
 * whose block begins with an insert into that table. RecordCalls runs all the tables first and all
 * the procedures second. RecordedCallsOf reads a table back as maps from column name to text,
 * ordered by N.
 */
#include "tests/support/recorded_calls.h"

#include <regex>
#include <stdexcept>

#include <fmt/format.h>

#include "target/query.h"
#include "target/transaction.h"
#include "tests/support/firebird_database.h"

namespace zv::test {
namespace {

struct Parameter {
  std::string name;
  bool output = false;
  std::string type;  // as a column declares it
};

struct Procedure {
  std::vector<Parameter> parameters;
  std::string body;  // what follows AS
};

Procedure ReadProcedure(fb::Connection& connection, const std::string& name) {
  fb::Transaction transaction(connection);
  Procedure p;
  // Inputs sort before outputs (parameter type 0, then 1), each in its declared order, so the
  // rebuilt header keeps the signature; a field type missing from the CASE yields NULL, which
  // reads as an empty text and is refused below.
  fb::Query parameters(connection, transaction,
                       "SELECT TRIM(P.RDB$PARAMETER_NAME), P.RDB$PARAMETER_TYPE,"
                       "  CASE F.RDB$FIELD_TYPE WHEN 7 THEN 'SMALLINT' WHEN 8 THEN 'INTEGER'"
                       "    WHEN 27 THEN 'DOUBLE PRECISION' WHEN 35 THEN 'TIMESTAMP'"
                       "    WHEN 37 THEN 'VARCHAR(' || F.RDB$CHARACTER_LENGTH || ')'"
                       "    WHEN 261 THEN 'BLOB SUB_TYPE ' || F.RDB$FIELD_SUB_TYPE END"
                       " FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE"
                       " WHERE P.RDB$PROCEDURE_NAME = :NAME ORDER BY P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER");
  parameters.Param("NAME").SetString(name);
  for (parameters.Open(); !parameters.Eof(); parameters.Next()) {
    const std::string type = parameters.Field(std::size_t{2}).AsString();
    if (type.empty()) throw std::runtime_error("a parameter of " + name + " has a type the recording does not know");
    p.parameters.push_back(
        {parameters.Field(std::size_t{0}).AsString(), parameters.Field(std::size_t{1}).AsInteger() == 1, type});
  }
  fb::Query source(connection, transaction,
                   "SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :NAME");
  source.Param("NAME").SetString(name);
  source.Open();
  p.body = source.Field(std::size_t{0}).AsString();
  transaction.Commit();
  return p;
}

struct Recording {
  std::string table;
  std::string procedure;
};

Recording RecordingOf(const std::string& name, const Procedure& p) {
  std::string inputs, outputs, columns, values;
  for (const Parameter& parameter : p.parameters) {
    std::string& list = parameter.output ? outputs : inputs;
    // Each list starts without a comma: inputs A INTEGER and B VARCHAR(10) give "A INTEGER, B
    // VARCHAR(10)". columns and values always take a leading comma because N comes before them.
    list += fmt::format("{}{} {}", list.empty() ? "" : ", ", parameter.name, parameter.type);
    if (parameter.output) continue;
    columns += ", " + parameter.name;
    values += ", :" + parameter.name;
  }
  // The first BEGIN of the body opens its block: declarations never hold one.
  static const std::regex first_begin(R"(\bBEGIN\b)", std::regex::icase);
  std::smatch match;
  if (!std::regex_search(p.body, match, first_begin)) throw std::runtime_error("no block in " + name);
  // Only the keyword itself is replaced, so any declarations before it stay and the insert runs
  // before the body's own statements. For SP_X with input A the block opens "BEGIN INSERT INTO
  // REC_SP_X (N, A) VALUES (GEN_ID(GEN_REC, 1), :A);". The single generator numbers calls across
  // every procedure.
  const std::string body =
      p.body.substr(0, static_cast<std::size_t>(match.position(0))) +
      fmt::format("BEGIN\n  INSERT INTO REC_{0} (N{1}) VALUES (GEN_ID(GEN_REC, 1){2});\n", name, columns, values) +
      p.body.substr(static_cast<std::size_t>(match.position(0) + match.length(0)));
  // Output parameters get no column; the table holds N plus one column per input, typed as its
  // parameter.
  std::string table = fmt::format("CREATE TABLE REC_{} (N INTEGER NOT NULL PRIMARY KEY", name);
  for (const Parameter& parameter : p.parameters)
    if (!parameter.output) table += fmt::format(", {} {}", parameter.name, parameter.type);
  return {table + ")", "ALTER PROCEDURE " + name + " (" + inputs + ")" +
                           (outputs.empty() ? "" : " RETURNS (" + outputs + ")") + " AS\n" + body};
}

}  // namespace

const std::vector<std::string>& ImportProcedures() {
  static const std::vector<std::string> names = {"SP_IMPORTUJTOWAR",   "SP_IMPORTUJKONTRAHENTA", "SP_IMPORTKONTAKTY",
                                                 "SP_IMPORTUJFAKHEAD", "SP_IMPORTUJFAKDETAIL",   "SP_IMPORTUJFAKWPLATY",
                                                 "SP_IMPORTUJMAGHEAD", "SP_IMPORTUJMAGDETAIL"};
  return names;
}

void RecordCalls(const std::string& database) {
  fb::Connection connection;
  connection.Attach(database, Sysdba());
  // The tables are committed before the procedures that write them are compiled.
  std::string tables = "CREATE GENERATOR GEN_REC", procedures;
  for (const std::string& name : ImportProcedures()) {
    // Every procedure is read on this one connection before any change is made, and the connection
    // is closed before ExecuteScript attaches on its own.
    const Recording r = RecordingOf(name, ReadProcedure(connection, name));
    tables += "\n^\n" + r.table;
    procedures += (procedures.empty() ? "" : "\n^\n") + r.procedure;
  }
  connection.Close();
  ExecuteScript(database, tables);
  ExecuteScript(database, procedures);
}

std::vector<RecordedCall> RecordedCallsOf(const TestDatabase& database, const std::string& procedure) {
  const std::string table = "REC_" + procedure;
  const std::vector<std::string> names =
      database.Column("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '" + table +
                      "' ORDER BY RDB$FIELD_POSITION");
  std::vector<RecordedCall> calls;
  // Names and row values match by position because SELECT * returns columns in RDB$FIELD_POSITION
  // order; the N column is left out of each call.
  for (const TestDatabase::Row& row : database.Rows("SELECT * FROM " + table + " ORDER BY N")) {
    RecordedCall& call = calls.emplace_back();
    for (std::size_t i = 0; i < names.size() && i < row.size(); ++i)
      if (names[i] != "N") call[names[i]] = row[i];
  }
  return calls;
}

}  // namespace zv::test
