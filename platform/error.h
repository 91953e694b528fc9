#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zv {

// Root of every error this program raises. It carries what the run log and the
// CRM need: the message, the database's error code (0 for our own errors) and a
// readable name of the kind of error, printed after the message when a run fails.
// The statement that failed travels beside the message, never inside it: the
// message is what the driver or the server said, and only that reaches the CRM.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, int code = 0, std::string statement = {})
      : std::runtime_error(message), code_(code), statement_(std::move(statement)) {}

  int Code() const noexcept { return code_; }
  virtual std::string ClassName() const { return "Error"; }

  // The SQL text of the statement that was running (for a stored procedure
  // "EXECUTE PROCEDURE" and its name); empty when no statement was.
  const std::string& Statement() const noexcept { return statement_; }
  // Called while the error rises through the statement that failed. The first
  // statement stays: when one statement runs inside another, the inner one failed.
  void AttachStatement(std::string_view statement) {
    if (statement_.empty()) statement_ = statement;
  }

 private:
  int code_;
  std::string statement_;
};

// A file or directory operation failed.
class FileError : public Error {
 public:
  using Error::Error;
  std::string ClassName() const override { return "FileError"; }
};

// Runs `work`; an Error leaving it carries `statement` (unless it names one already).
template <class Work>
decltype(auto) WithStatement(std::string_view statement, Work&& work) {
  try {
    return work();
  } catch (Error& e) {
    e.AttachStatement(statement);
    throw;
  }
}

// The run log's and the debug trace's line naming the statement of `e` on one
// line; empty when `e` names none.
std::string StatementLine(const std::exception& e);

}  // namespace zv
