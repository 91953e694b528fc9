/*
 * Wraps one Firebird statement handle with its input and output message buffers and at most one
 * open cursor. Prepare compiles the text and reads both metadata and whether rows come back.
 * Execute and OpenCursor fill the input message from the caller's values and remember the
 * transaction. Fetch loads rows into the output message, from which Output builds Values. Free and
 * CloseCursor never throw, so they serve destructors and failure paths.
 */
#include "target/statement.h"

#include <fmt/format.h>

#include "platform/error.h"
#include "platform/text.h"

namespace zv::fb {

Statement::Statement(Connection& connection) : ConnectionDependent(connection) {}

Statement::~Statement() { Free(); }

void Statement::Prepare(Transaction& transaction, const std::string& sql) {
  // The old statement is freed first, so a failed prepare leaves the statement unprepared rather
  // than still on the old text.
  Free();
  WithStatement(error_statement_, [&] {
    Status status;
    // Literals in the text reach the server in the connection's code page.
    const std::string text = text::Utf8ToCp1250(sql);
    Firebird::IStatement* statement =
        GetConnection().Handle()->prepare(status.get(), transaction.Handle(), static_cast<unsigned>(text.size()),
                                          text.c_str(), kDialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    status.Check();
    // Until release, the guard frees the handle if a metadata call raises; statement_ is set last,
    // and only on success.
    Ref<Firebird::IStatement> guard(statement);
    Ref<Firebird::IMessageMetadata> in(statement->getInputMetadata(status.get()));
    status.Check();
    Ref<Firebird::IMessageMetadata> out(statement->getOutputMetadata(status.get()));
    status.Check();
    const unsigned flags = statement->getFlags(status.get());
    status.Check();
    inputs_ = Message(std::move(in));
    outputs_ = Message(std::move(out));
    has_cursor_ = (flags & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
    statement_ = guard.release();
  });
}

void Statement::Free() noexcept {
  CloseCursor();
  if (statement_) {
    Status status;
    statement_->free(status.get());
    // When free fails, release still drops the local reference; statement_ is cleared either way.
    if (status.Failed()) statement_->release();
    statement_ = nullptr;
  }
  inputs_ = Message();
  outputs_ = Message();
  has_cursor_ = false;
}

void Statement::ReleaseHandles() noexcept { Free(); }

void Statement::FillInputs(Transaction& transaction, const std::vector<Input>& inputs) {
  if (!statement_) throw Error("Polecenie SQL nie jest przygotowane");
  // Exactly one value per input marker is required; a Query supplies one per marker, duplicates
  // included.
  if (inputs.size() != inputs_.Count())
    throw Error(fmt::format("Polecenie SQL ma {} parametrów, podano {}", inputs_.Count(), inputs.size()));
  // The transaction is remembered so that Output can read blob columns in it later.
  transaction_ = &transaction;
  const BlobContext blobs{GetConnection().Handle(), transaction.Handle()};
  for (unsigned i = 0; i < inputs_.Count(); ++i) inputs_.Set(i, *inputs[i].value, blobs, inputs[i].name);
}

void Statement::Execute(Transaction& transaction, const std::vector<Input>& inputs) {
  WithStatement(error_statement_, [&] {
    FillInputs(transaction, inputs);
    Status status;
    // A statement without outputs gets null output buffers; an executable procedure's outputs land
    // in outputs_ for Output.
    statement_->execute(status.get(), transaction.Handle(), inputs_.Metadata(), inputs_.Data(),
                        outputs_.Count() ? outputs_.Metadata() : nullptr, outputs_.Count() ? outputs_.Data() : nullptr);
    status.Check();
  });
}

void Statement::OpenCursor(Transaction& transaction, const std::vector<Input>& inputs) {
  CloseCursor();
  WithStatement(error_statement_, [&] {
    FillInputs(transaction, inputs);
    Status status;
    Firebird::IResultSet* cursor = statement_->openCursor(status.get(), transaction.Handle(), inputs_.Metadata(),
                                                          inputs_.Data(), outputs_.Metadata(), 0);
    status.Check();
    // The cursor is assigned only after Check, so a failed open leaves no cursor.
    cursor_ = cursor;
  });
}

bool Statement::Fetch() {
  if (!cursor_) throw Error("Kursor nie jest otwarty");
  bool row = false;
  WithStatement(error_statement_, [&] {
    Status status;
    const int result = cursor_->fetchNext(status.get(), outputs_.Data());
    status.Check();
    // Check runs first, so an error raises instead of reading as the end of the rows.
    row = result == Firebird::IStatus::RESULT_OK;
  });
  return row;
}

void Statement::CloseCursor() noexcept {
  if (!cursor_) return;
  Status status;
  cursor_->close(status.get());
  if (status.Failed()) cursor_->release();
  cursor_ = nullptr;
}

Value Statement::Output(unsigned index) const {
  Value v;
  WithStatement(error_statement_, [&] {
    BlobContext blobs;
    if (transaction_ && transaction_->Active()) blobs = {GetConnection().Handle(), transaction_->Handle()};
    v = outputs_.Get(index, blobs);
  });
  return v;
}

}  // namespace zv::fb
