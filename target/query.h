#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "target/named_parameters.h"
#include "target/params.h"
#include "target/statement.h"

namespace zv::fb {

// An SQL statement with named parameters (":name", see ParseNamedParameters)
// bound to one transaction of its connection. It is prepared once, on first
// use after its text was set, and executed as often as needed. Running it on
// an inactive transaction starts that transaction (and leaves it active),
// unless the transaction requires an explicit start (then it raises).
//
//   Query q(connection, transaction, "select NAZWA from TOWARY where ID = :id");
//   q.Param("id").SetInteger(7);
//   for (q.Open(); !q.Eof(); q.Next()) use(q.Field("NAZWA").AsString());
//   q.Close();
class Query {
 public:
  Query(Connection& connection, Transaction& transaction, std::string sql = {});

  // Closes and forgets the prepared statement; parameter values are reset.
  void SetSql(std::string sql);
  const std::string& Sql() const noexcept { return sql_; }
  Transaction& GetTransaction() const noexcept { return transaction_; }

  // Parameters in order of first appearance; a name used twice is one parameter.
  ParamRef Param(std::string_view name) { return ParamRef(params_, params_.IndexOf(name)); }
  ParamRef Param(std::size_t index) { return ParamRef(params_, index); }
  std::size_t ParamCount() const noexcept { return params_.Size(); }

  void Prepare();

  // A select: opens the cursor on the first row (Eof when there is none).
  void Open();
  void Next();
  bool Eof() const noexcept { return eof_; }
  void Close() noexcept;
  bool Active() const noexcept { return statement_.CursorOpen(); }

  // A statement without a result set (insert, update, delete, execute procedure).
  void Execute();

  // Fields of the current row, by column name or alias (letter case ignored) or position.
  Value Field(std::string_view name) const;
  Value Field(std::size_t index) const;
  std::size_t FieldCount() const noexcept { return statement_.OutputCount(); }

 private:
  std::vector<Statement::Input> Inputs() const;
  void RequireRow() const;

  Transaction& transaction_;
  std::string sql_;
  ParsedSql parsed_;
  std::vector<std::size_t> marker_params_;  // the parameter of each "?"
  ParamSet params_;
  Statement statement_;
  std::vector<std::string> field_names_;
  bool eof_ = true;
};

// Runs `sql` as written, with no parameters and no result: DDL and
// procedure bodies, whose ":name" are their own variables. Starts the
// transaction when it is inactive, as a query does.
void ExecuteSql(Transaction& transaction, const std::string& sql);

// The first column of the first row of `sql` (no parameters), in
// `transaction`; no value when there is no row.
std::optional<Value> SelectOneValue(Connection& connection, Transaction& transaction, const std::string& sql);

}  // namespace zv::fb
