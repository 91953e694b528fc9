#pragma once

#include <string>
#include <stdexcept>

namespace zv {

// Root of every error this program raises. It carries what the run log and the
// CRM need: the message, the database's error code (0 for our own errors) and a
// readable name of the kind of error, printed after the message when a run fails.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, int code = 0)
      : std::runtime_error(message), code_(code) {}

  int Code() const noexcept { return code_; }
  virtual std::string ClassName() const { return "Error"; }

 private:
  int code_;
};

// A file or directory operation failed.
class FileError : public Error {
 public:
  using Error::Error;
  std::string ClassName() const override { return "FileError"; }
};

}  // namespace zv
