/*
 * Wraps the ODBC call interface. Check passes success and no-data results and sends every other
 * result to ThrowDiagnostics, which turns the handle's diagnostic records into one
 * SourceDatabaseError. Handle owns and frees one handle, and SharedEnvironment makes the single
 * ODBC 3 environment.
 */
#include "source/odbc_handles.h"

#include <string>
#include <utility>

#include "source/source_error.h"
#include "source/wide_text.h"

namespace zv::odbc {

void ThrowDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle, std::string_view action) {
  std::string message;
  std::string first_state;
  SQLINTEGER code = 0;
  // Records are numbered from 1; the loop ends when SQLGetDiagRecW stops succeeding past the last
  // record.
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR text[2048];
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, record, state, &native, text,
                                        static_cast<SQLSMALLINT>(std::size(text)), &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    // length is the full text length even when the buffer cut the text, so it is capped at 2047
    // units.
    const std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(length), std::size(text) - 1);
    const std::string line = FromWide(text, units);
    if (record == 1) first_state = FromWide(state, 5);
    // The error carries the first record's SQLSTATE and the first nonzero native code; the texts
    // of all records are joined with spaces.
    if (code == 0) code = native;
    if (line.empty()) continue;
    if (!message.empty()) message += ' ';
    message += line;
  }
  if (message.empty()) message = "ODBC: " + std::string(action) + " failed";
  throw SourceDatabaseError(message, static_cast<int>(code), first_state);
}

bool HasErrorRecord(SQLSMALLINT handle_type, SQLHANDLE handle) {
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, record, state, &native, nullptr, 0, &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return false;
    // The first record whose SQLSTATE class is not 01 (warning) counts as an error.
    if (FromWide(state, 2) != "01") return true;
  }
}

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
  const SQLRETURN rc = SQLAllocHandle(type, parent, &handle_);
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return;
  handle_ = SQL_NULL_HANDLE;
  if (parent == SQL_NULL_HANDLE) throw SourceDatabaseError("ODBC: cannot allocate an environment handle", 0, "");
  // The diagnostics of a failed allocation are on the parent.
  ThrowDiagnostics(type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : SQL_HANDLE_DBC, parent, "SQLAllocHandle");
}

// The source is left null so that its destructor frees nothing.
Handle::Handle(Handle&& other) noexcept : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    Reset();
    type_ = other.type_;
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void Handle::Reset() noexcept {
  if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
  handle_ = SQL_NULL_HANDLE;
}

SQLHENV SharedEnvironment() {
  // The local static is built once, on the first call, and the ODBC version is set before any
  // connection can be allocated under it.
  static const Handle environment = [] {
    Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    env.Check(SQLSetEnvAttr(env.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              "SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION)");
    return env;
  }();
  return environment.Get();
}

}  // namespace zv::odbc
