#pragma once

#include <stdexcept>
#include <string>

// An error reported to the client as SQL Server reports it: number, state,
// severity class and message. Numbers and texts are those of SQL Server so that
// the driver and the importer see what a real server would send.
namespace zv::standin {

class SqlError : public std::runtime_error {
 public:
  SqlError(int number, std::string message, int severity = 16, int state = 1)
      : std::runtime_error(std::move(message)), number_(number), severity_(severity), state_(state) {}

  int Number() const { return number_; }
  int Severity() const { return severity_; }
  int State() const { return state_; }

 private:
  int number_;
  int severity_;
  int state_;
};

// Number of the errors this server raises for statements it does not handle
// although SQL Server would (a user-defined error number, severity 16).
inline constexpr int kNotSupportedError = 50000;

inline SqlError NotSupported(const std::string& what) {
  return SqlError(kNotSupportedError, "Not supported by the SQL Server stand-in: " + what + ".");
}

inline SqlError SyntaxErrorNear(const std::string& token) {
  return SqlError(102, "Incorrect syntax near '" + token + "'.", 15);
}

inline SqlError SyntaxErrorNearKeyword(const std::string& keyword) {
  return SqlError(156, "Incorrect syntax near the keyword '" + keyword + "'.", 15);
}

}  // namespace zv::standin
