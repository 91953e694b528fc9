/*
 * Binds SQL with named markers to a prepared Firebird statement. SetSql parses the text and maps
 * every marker to a parameter entry. Prepare compiles the parsed text lazily and records the
 * output column names. Open and Execute pass the current values, one per marker, and Field reads
 * the cursor's current row. ExecuteSql and SelectOneValue run text without parameters once.
 */
#include "target/query.h"

#include <fmt/format.h>

#include "platform/error.h"
#include "platform/text.h"

namespace zv::fb {

Query::Query(Connection& connection, Transaction& transaction, std::string sql)
    : transaction_(transaction), statement_(connection) {
  SetSql(std::move(sql));
}

void Query::SetSql(std::string sql) {
  // Everything built from the old text is dropped: freeing the statement makes the next use
  // prepare the new text, and eof_ keeps Field raising until Open.
  statement_.Free();
  eof_ = true;
  sql_ = std::move(sql);
  parsed_ = ParseNamedParameters(sql_);
  params_.Clear();
  marker_params_.clear();
  field_names_.clear();
  std::size_t unnamed = 0;
  // Example: markers id, ID and a bare ? give the parameters id and ?1, and marker_params_ becomes
  // 0, 0, 1.
  for (const std::string& name : parsed_.markers) {
    if (name.empty()) {
      // A bare "?" is a parameter of its own, reachable by position.
      params_.Add(fmt::format("?{}", ++unnamed), false);
      marker_params_.push_back(params_.Size() - 1);
      continue;
    }
    std::size_t index = params_.Size();
    for (std::size_t i = 0; i < params_.Size(); ++i)
      if (SameIdentifier(params_.At(i).name, name)) index = i;
    if (index == params_.Size()) params_.Add(name, false);
    marker_params_.push_back(index);
  }
  statement_.SetErrorStatement(sql_);
}

void Query::Prepare() {
  if (statement_.Prepared()) return;
  transaction_.StartForStatement("zapytanie");
  statement_.Prepare(transaction_, parsed_.sql);
  field_names_.clear();
  for (unsigned i = 0; i < statement_.OutputCount(); ++i) field_names_.push_back(statement_.OutputName(i));
}

// The pointers go into the params_ entries, so these inputs stay valid only until the parameter
// set is cleared or grows.
std::vector<Statement::Input> Query::Inputs() const {
  std::vector<Statement::Input> inputs;
  inputs.reserve(marker_params_.size());
  for (std::size_t index : marker_params_) {
    const auto& entry = params_.At(index);
    inputs.push_back({&entry.value, entry.name});
  }
  return inputs;
}

void Query::Open() {
  Close();
  Prepare();
  transaction_.StartForStatement("zapytanie");
  if (!statement_.HasCursor()) throw Error("Polecenie nie zwraca wierszy", 0, sql_);
  statement_.OpenCursor(transaction_, Inputs());
  // eof_ is cleared first because Next does nothing at Eof; Next then lands on the first row, or
  // sets Eof for an empty result.
  eof_ = false;
  Next();
}

void Query::Next() {
  if (eof_) return;
  eof_ = !statement_.Fetch();
}

void Query::Close() noexcept {
  statement_.CloseCursor();
  eof_ = true;
}

void Query::Execute() {
  Close();
  Prepare();
  transaction_.StartForStatement("zapytanie");
  if (statement_.HasCursor()) {
    // A select run for its effect: its rows are not wanted.
    statement_.OpenCursor(transaction_, Inputs());
    statement_.CloseCursor();
    return;
  }
  statement_.Execute(transaction_, Inputs());
}

void Query::RequireRow() const {
  if (eof_) throw Error("Brak bieżącego wiersza", 0, sql_);
}

// With two columns of the same name, the first one wins.
Value Query::Field(std::string_view name) const {
  RequireRow();
  for (std::size_t i = 0; i < field_names_.size(); ++i)
    if (SameIdentifier(field_names_[i], name)) return statement_.Output(static_cast<unsigned>(i));
  throw Error(fmt::format("Nie ma pola {}", name));
}

Value Query::Field(std::size_t index) const {
  RequireRow();
  if (index >= field_names_.size())
    throw Error(fmt::format("Nie ma pola numer {} (pól: {})", index, field_names_.size()));
  return statement_.Output(static_cast<unsigned>(index));
}

void ExecuteSql(Transaction& transaction, const std::string& sql) {
  transaction.StartForStatement("polecenie");
  WithStatement(sql, [&] {
    const std::string text = text::Utf8ToCp1250(sql);
    Status status;
    // No input or output messages are passed: the text takes no parameters and returns nothing.
    transaction.GetConnection().Handle()->execute(status.get(), transaction.Handle(),
                                                  static_cast<unsigned>(text.size()), text.c_str(), kDialect, nullptr,
                                                  nullptr, nullptr, nullptr);
    status.Check();
  });
}

// The value is copied out before the query, and with it its cursor, is destroyed on return.
std::optional<Value> SelectOneValue(Connection& connection, Transaction& transaction, const std::string& sql) {
  Query query(connection, transaction, sql);
  query.Open();
  if (query.Eof()) return std::nullopt;
  return query.Field(std::size_t{0});
}

}  // namespace zv::fb
