#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace Firebird {
class IStatus;
}

namespace zv::fb {

// An error reported by the Firebird client or server. Code() is the primary
// ISC error code of the status vector (for example 335544345 for a lock
// conflict): it is the number the run log prints as the help context, because
// it is what identifies the error in the server's documentation and logs.
// SqlCode() is the older SQLCODE classification of the same status.
class TargetDatabaseError : public Error {
 public:
  TargetDatabaseError(const std::string& message, int isc_code, int sql_code, std::vector<long> codes)
      : Error(message, isc_code), sql_code_(sql_code), codes_(std::move(codes)) {}

  std::string ClassName() const override { return "TargetDatabaseError"; }
  int SqlCode() const noexcept { return sql_code_; }
  // Every ISC code of the status vector, the primary one first.
  const std::vector<long>& Codes() const noexcept { return codes_; }
  bool HasCode(long isc_code) const noexcept;
  // The connection to the server is gone: only a new connection helps.
  bool ConnectionLost() const noexcept;

 private:
  int sql_code_;
  std::vector<long> codes_;
};

// The one place where a Firebird status vector becomes an exception.
[[noreturn]] void RaiseStatus(Firebird::IStatus* status);

// The error the client library gives for an operation on a connection that is
// not open.
[[noreturn]] void RaiseNotConnected();

}  // namespace zv::fb
