/*
 * Gives the writer tests a CRM database of their own with the target module connected to it, and a
 * spy in place of one of its stored procedures. SpiedProcedure reads the procedure's parameter
 * list from the system tables, creates T_WEJSCIA and T_ODPOWIEDZ, and alters the procedure so it
 * records its inputs and returns what the test answered. A test answers before the call, reads
 * LastCall after it, and uses Forget between calls.
 */
#include "tests/stages/spied_procedure.h"

#include <stdexcept>

#include <fmt/format.h>

#include "platform/datetime.h"
#include "target/query.h"

namespace zv::test {
namespace {

// SMALLINT, INTEGER and DOUBLE PRECISION inputs all go to LICZBA, which is a DOUBLE PRECISION
// column.
std::string Column(const std::string& type) {
  if (type == "TIMESTAMP") return "DATA";
  if (type.starts_with("VARCHAR") || type.starts_with("BLOB")) return "TEKST";
  return "LICZBA";
}

std::string Shown(const std::string& type, const std::vector<fb::Value>& row) {
  const std::string column = Column(type);
  // Indexes 1 to 3 follow LastCall's SELECT NAZWA, TEKST, LICZBA, DATA.
  const fb::Value& v = column == "TEKST" ? row[1] : column == "LICZBA" ? row[2] : row[3];
  if (v.IsNull()) return "<null>";
  if (column == "DATA") return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v.AsDateTime());
  // A double goes through fmt's shortest form, so 12.5 shows as "12.5". Whole-number types read
  // back as integers, so 14 shows as "14".
  if (type == "DOUBLE PRECISION") return fmt::format("{}", v.AsFloat());
  if (column == "LICZBA") return std::to_string(v.AsInt64());
  return v.AsString();
}

}  // namespace

// Fails at construction with the database's name when the module did not connect. dm_ is declared
// after db_ and pass_dm_, so it is destroyed first, while both are still alive.
CrmTarget::CrmTarget() {
  TdmSettings settings = DefaultTdmSettings({ServerHost() + ":", "", db_.Path()}, [] { return false; });
  settings.pass_dm = &pass_dm_;
  settings.server_start_command.clear();
  dm_ = std::make_unique<TDM>(settings);
  dm_->DataModuleCreate();
  if (!dm_->DbConnected()) throw std::runtime_error("no connection to " + db_.Name());
}

std::vector<std::vector<fb::Value>> CrmTarget::Rows(const std::string& sql) {
  std::vector<std::vector<fb::Value>> rows;
  db_.ForEachRow(sql, [&rows](const fb::Query& query) {
    std::vector<fb::Value>& row = rows.emplace_back();
    // Fields are kept in select order; a query with no rows gives an empty vector.
    for (std::size_t i = 0; i < query.FieldCount(); ++i) row.push_back(query.Field(i));
  });
  return rows;
}

SpiedProcedure::SpiedProcedure(CrmTarget& crm, std::string name) : crm_(crm), name_(std::move(name)) {
  // The parameters are read before the ALTER, which rebuilds the procedure with the same list. The
  // two tables are created here, so the database must not have them yet.
  parameters_ = ReadParameters();
  crm_.Sql(
      "CREATE TABLE T_WEJSCIA (NAZWA VARCHAR(63) NOT NULL, TEKST BLOB SUB_TYPE TEXT, LICZBA DOUBLE PRECISION,"
      " DATA TIMESTAMP)\n^\n"
      "CREATE TABLE T_ODPOWIEDZ (NAZWA VARCHAR(63) NOT NULL, WARTOSC INTEGER)\n^\n" +
      SpyDefinition());
}

void SpiedProcedure::Answer(const std::string& output, int value) {
  // The spy reads each output with a singleton SELECT INTO, so answer each output at most once.
  crm_.Sql(fmt::format("INSERT INTO T_ODPOWIEDZ (NAZWA, WARTOSC) VALUES ('{}', {})", output, value));
}

Received SpiedProcedure::LastCall() {
  Received received;
  for (const auto& row : crm_.Rows("SELECT NAZWA, TEKST, LICZBA, DATA FROM T_WEJSCIA")) {
    const std::string name = row[0].AsString();
    // Rows pile up until Forget, and the map keeps one entry per name.
    received[name] = TypeOf(name) + " " + Shown(TypeOf(name), row);
  }
  return received;
}

// Answers in T_ODPOWIEDZ stay, including a failure set by Fail.
void SpiedProcedure::Forget() { crm_.Sql("DELETE FROM T_WEJSCIA"); }

std::vector<std::string> SpiedProcedure::InputNames() const {
  std::vector<std::string> names;
  for (const auto& p : parameters_)
    if (!p.output) names.push_back(p.name);
  return names;
}

std::string SpiedProcedure::TypeOf(const std::string& name) const {
  for (const auto& p : parameters_)
    if (p.name == name) return p.type;
  return "?";
}

// The procedure name is compared as stored in the system tables. A parameter of type 1 is an
// output. Ordering puts inputs before outputs, each kind in declared order. A name with no
// procedure gives an empty list.
std::vector<SpiedProcedure::Parameter> SpiedProcedure::ReadParameters() {
  std::vector<Parameter> parameters;
  const auto rows = crm_.Rows(
      "SELECT TRIM(P.RDB$PARAMETER_NAME), P.RDB$PARAMETER_TYPE,"
      "  CASE F.RDB$FIELD_TYPE WHEN 7 THEN 'SMALLINT' WHEN 8 THEN 'INTEGER' WHEN 27 THEN 'DOUBLE PRECISION'"
      "    WHEN 35 THEN 'TIMESTAMP' WHEN 37 THEN 'VARCHAR(' || F.RDB$CHARACTER_LENGTH || ')'"
      "    WHEN 261 THEN 'BLOB SUB_TYPE ' || F.RDB$FIELD_SUB_TYPE END"
      " FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE"
      " WHERE P.RDB$PROCEDURE_NAME = '" +
      name_ + "' ORDER BY P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER");
  for (const auto& row : rows) parameters.push_back({row[0].AsString(), row[1].AsInteger() == 1, row[2].AsString()});
  return parameters;
}

// For example, an input AKOD VARCHAR(50) adds "INSERT INTO T_WEJSCIA (NAZWA, TEKST) VALUES
// ('AKOD', :AKOD);". The BLAD check comes before the body, so a failing call records no inputs,
// and the database needs the exception E_TEST_HOOK.
std::string SpiedProcedure::SpyDefinition() const {
  std::string inputs, outputs, body;
  for (const auto& p : parameters_) {
    std::string& list = p.output ? outputs : inputs;
    list += (list.empty() ? "" : ", ") + p.name + " " + p.type;
    if (p.output) {
      body += fmt::format("  SELECT WARTOSC FROM T_ODPOWIEDZ WHERE NAZWA = '{0}' INTO :{0};\n", p.name);
    } else {
      body += fmt::format("  INSERT INTO T_WEJSCIA (NAZWA, {1}) VALUES ('{0}', :{0});\n", p.name, Column(p.type));
    }
  }
  return "ALTER PROCEDURE " + name_ + " (" + inputs + ") RETURNS (" + outputs + ") AS\nBEGIN\n" +
         "  IF (EXISTS (SELECT * FROM T_ODPOWIEDZ WHERE NAZWA = 'BLAD')) THEN\n"
         "    EXCEPTION E_TEST_HOOK 'Zapis odrzucony';\n" +
         body + "END";
}

}  // namespace zv::test
