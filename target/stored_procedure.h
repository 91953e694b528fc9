#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "target/params.h"
#include "target/statement.h"

namespace zv::fb {

// An executable stored procedure called as "EXECUTE PROCEDURE name(?, ...)" in
// one transaction of its connection. Its parameter list is read from the
// database (RDB$PROCEDURE_PARAMETERS) and the call prepared on first use; after
// that every Execute reuses it. The list holds the outputs first and then the
// inputs, each in the procedure's own order, so position 0 is the first output.
// Inputs are set by name or position; after Execute the outputs are read the
// same way. Executing on an inactive transaction starts it, as a query does.
//
//   StoredProcedure& sp = DM().IBSPTW();
//   sp.Param("AIDSYSTEM").SetInteger(7);
//   ...
//   sp.Execute();
//   int id = sp.Param("OIDTOWAR").AsInteger();
class StoredProcedure {
 public:
  StoredProcedure(Connection& connection, Transaction& transaction, std::string name = {});

  // Forgets the prepared call and the parameter values.
  void SetProcedureName(std::string name);
  const std::string& ProcedureName() const noexcept { return name_; }
  Transaction& GetTransaction() const noexcept { return transaction_; }

  void Prepare();

  ParamRef Param(std::string_view name);
  ParamRef Param(std::size_t position);
  std::size_t ParamCount();

  void Execute();
  // True when the last call carried its text blobs inside the call instead
  // of writing each as a blob first.
  bool TextBlobsInline() const noexcept { return statement_.TextBlobsInline(); }

 private:
  Connection& connection_;
  Transaction& transaction_;
  std::string name_;
  ParamSet params_;
  std::size_t output_count_ = 0;
  // The inputs as the statement reads them, pointing into params_: made once
  // per preparation, not on every call.
  std::vector<Statement::Input> inputs_;
  Statement statement_;
};

}  // namespace zv::fb
