/*
 * Gives an executable stored procedure a prepared "EXECUTE PROCEDURE" call built from the database
 * catalogue. Prepare checks and upper-cases the name, reads the input and output parameter names
 * in a short read-only transaction of its own, prepares the call there and builds params_ with the
 * outputs first. It also builds inputs_ as pointers to the input values, so Execute passes them
 * without copying. Param, ParamCount and Execute all prepare on demand, and SetProcedureName drops
 * the prepared state so that the next use prepares again.
 */
#include "target/stored_procedure.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "platform/error.h"
#include "platform/text.h"
#include "target/query.h"

namespace zv::fb {
namespace {

// The name goes into the statement text, so it must be a plain identifier.
std::string CheckedProcedureName(const std::string& name) {
  // The first character must be a letter and every character a letter, digit, "_" or "$"; an empty
  // name fails at the first test.
  const bool valid = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
                     });
  if (!valid) throw Error(fmt::format("Niepoprawna nazwa procedury: \"{}\"", name));
  // Upper-casing matches the catalogue's stored names, e.g. "ib_sp$1" becomes "IB_SP$1"; a quoted
  // mixed-case name would not be found.
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The parameter names in the procedure's own order, split by direction.
struct ProcedureParameters {
  std::vector<std::string> outputs;
  std::vector<std::string> inputs;
};

// The count query runs first so that a missing procedure raises an error, while one with no
// parameters yields two empty lists.
ProcedureParameters ReadParameters(Connection& connection, Transaction& transaction, const std::string& name) {
  Query exists(connection, transaction,
               "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :name and RDB$PACKAGE_NAME is null");
  exists.Param("name").SetString(name);
  exists.Open();
  // Field 0 is the count(*) of the existence query.
  if (exists.Field(std::size_t{0}).AsInteger() == 0) throw Error(fmt::format("Nie ma procedury {}", name));

  Query query(connection, transaction,
              "select RDB$PARAMETER_NAME, RDB$PARAMETER_TYPE from RDB$PROCEDURE_PARAMETERS "
              "where RDB$PROCEDURE_NAME = :name and RDB$PACKAGE_NAME is null "
              "order by RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER");
  query.Param("name").SetString(name);
  ProcedureParameters out;
  // Rows come sorted by parameter type and then number, so both lists keep declaration order; type
  // 0 goes to inputs and any other type to outputs.
  for (query.Open(); !query.Eof(); query.Next()) {
    // Catalogue names come padded with trailing blanks, which are trimmed so names match those
    // given to Param.
    const std::string parameter = text::TrimRight(query.Field(std::size_t{0}).AsString());
    (query.Field(std::size_t{1}).AsInteger() == 0 ? out.inputs : out.outputs).push_back(parameter);
  }
  return out;
}

}  // namespace

// Delegates to SetProcedureName so that construction and renaming share one reset path.
StoredProcedure::StoredProcedure(Connection& connection, Transaction& transaction, std::string name)
    : connection_(connection), transaction_(transaction), statement_(connection) {
  SetProcedureName(std::move(name));
}

// The statement is freed and inputs_ cleared together with params_, because inputs_ holds pointers
// into params_ that would dangle otherwise.
void StoredProcedure::SetProcedureName(std::string name) {
  statement_.Free();
  params_.Clear();
  inputs_.clear();
  output_count_ = 0;
  name_ = std::move(name);
  // Errors before and after preparation name the call by the name as given, not the checked
  // upper-case one.
  statement_.SetErrorStatement("EXECUTE PROCEDURE " + name_);
}

void StoredProcedure::Prepare() {
  // Preparation happens once per name, and later calls return here.
  if (statement_.Prepared()) return;
  const std::string name = CheckedProcedureName(name_);
  // The catalogue is read in a short transaction of its own, so preparing
  // never touches the state of the caller's transaction.
  Transaction catalogue(connection_, {.wait = true, .read_only = true});
  catalogue.Start();
  const ProcedureParameters parameters = ReadParameters(connection_, catalogue, name);
  std::string sql = "EXECUTE PROCEDURE " + name;
  if (!parameters.inputs.empty()) {
    sql += "(";
    // One "?" per input, e.g. three inputs give "EXECUTE PROCEDURE NAME(?, ?, ?)".
    for (std::size_t i = 0; i < parameters.inputs.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
  }
  // The call is prepared in the catalogue transaction, and committed only after preparation
  // succeeds. If Prepare throws, the catalogue transaction's destructor rolls it back.
  statement_.Prepare(catalogue, sql);
  catalogue.Commit();
  // The prepared statement's own parameter counts must agree with the catalogue; a mismatch raises
  // an error before params_ is rebuilt.
  if (statement_.InputCount() != parameters.inputs.size() || statement_.OutputCount() != parameters.outputs.size())
    throw Error(fmt::format("Lista parametrów procedury {} nie zgadza się z jej wywołaniem", name));
  // Outputs go first, so output i is position i and input j is position output_count_ + j.
  params_.Clear();
  for (const std::string& p : parameters.outputs) params_.Add(p, true);
  for (const std::string& p : parameters.inputs) params_.Add(p, false);
  output_count_ = parameters.outputs.size();
  inputs_.clear();
  // inputs_ is built only after every Add, so its pointers into params_ are taken once the set is
  // complete.
  for (std::size_t i = output_count_; i < params_.Size(); ++i)
    inputs_.push_back({&params_.At(i).value, params_.At(i).name});
}

ParamRef StoredProcedure::Param(std::string_view name) {
  Prepare();
  return ParamRef(params_, params_.IndexOf(name));
}

ParamRef StoredProcedure::Param(std::size_t position) {
  Prepare();
  return ParamRef(params_, position);
}

std::size_t StoredProcedure::ParamCount() {
  Prepare();
  return params_.Size();
}

// If the transaction is inactive it is started; with RequireExplicitStart an error names the
// procedure instead.
void StoredProcedure::Execute() {
  Prepare();
  transaction_.StartForStatement("procedura", name_);
  statement_.Execute(transaction_, inputs_);
  // Copies each output value of the call into the leading entries of params_, where Param reads
  // them after Execute.
  for (std::size_t i = 0; i < output_count_; ++i) params_.At(i).value = statement_.Output(static_cast<unsigned>(i));
}

}  // namespace zv::fb
