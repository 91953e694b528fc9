#pragma once

#include <string>

#include "platform/error.h"

namespace zv {

// An error reported by the ODBC driver or the source database server. Code() is
// the native error number of the first diagnostic record; the SQLSTATE is kept
// for callers that tell a lost connection from a failed statement. The message
// is the driver's alone; Statement() names the query that failed.
class SourceDatabaseError : public Error {
 public:
  SourceDatabaseError(const std::string& message, int native_code, std::string sql_state)
      : Error(message, native_code), sql_state_(std::move(sql_state)) {}

  const std::string& SqlState() const noexcept { return sql_state_; }
  std::string ClassName() const override { return "SourceDatabaseError"; }

 private:
  std::string sql_state_;
};

}  // namespace zv
