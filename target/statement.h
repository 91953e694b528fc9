#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "target/input_message.h"
#include "target/message.h"
#include "target/transaction.h"

namespace zv::fb {

// One prepared SQL statement with "?" parameters, executed as often as needed;
// a statement with a result set is read through a cursor. Its errors carry the
// statement text its owner gave (Error::Statement).
class Statement : public ConnectionDependent {
 public:
  // The value of one "?" and the name it goes by in error messages.
  using Input = InputMessage::Input;

  explicit Statement(Connection& connection);
  ~Statement() override;

  // The text its errors name as their statement: the query as its owner wrote
  // it (with named parameters), or the call of a stored procedure.
  void SetErrorStatement(std::string text) { error_statement_ = std::move(text); }

  void Prepare(Transaction& transaction, const std::string& sql);
  void Free() noexcept;
  bool Prepared() const noexcept { return statement_ != nullptr; }

  unsigned InputCount() const noexcept { return inputs_.Count(); }
  unsigned OutputCount() const noexcept { return outputs_.Count(); }
  std::string OutputName(unsigned index) const { return outputs_.Name(index); }
  // A select (or a selectable procedure) is read through a cursor.
  bool HasCursor() const noexcept { return has_cursor_; }
  // True when the last execution sent its text blobs inside the call.
  bool TextBlobsInline() const noexcept { return inputs_.TextBlobsInline(); }

  // Runs a statement without a cursor; an EXECUTE PROCEDURE fills the outputs.
  void Execute(Transaction& transaction, const std::vector<Input>& inputs);
  void OpenCursor(Transaction& transaction, const std::vector<Input>& inputs);
  // The next row into the outputs; false at the end.
  bool Fetch();
  void CloseCursor() noexcept;
  bool CursorOpen() const noexcept { return cursor_ != nullptr; }

  // A value of the current output row (a blob is read in the transaction of
  // the last execution, which must still be active).
  Value Output(unsigned index) const;

 protected:
  void ReleaseHandles() noexcept override;

 private:
  void FillInputs(Transaction& transaction, const std::vector<Input>& inputs);

  std::string error_statement_;
  Firebird::IStatement* statement_ = nullptr;
  Firebird::IResultSet* cursor_ = nullptr;
  InputMessage inputs_;
  Message outputs_;
  bool has_cursor_ = false;
  Transaction* transaction_ = nullptr;
};

}  // namespace zv::fb
