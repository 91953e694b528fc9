#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string_view>

// The smallest layer over the ODBC call interface: handles that free themselves,
// and the one place where an ODBC failure becomes an exception.
namespace zv::odbc {

// Raises SourceDatabaseError built from the diagnostic records of the handle.
// `action` names the call and is used only when the driver left no record.
[[noreturn]] void ThrowDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle, std::string_view action);

// True when the handle's diagnostic records hold more than warnings (SQLSTATE
// class 01): the driver answers a block fetch whose rows the server broke off
// with an error as SQL_SUCCESS_WITH_INFO.
bool HasErrorRecord(SQLSMALLINT handle_type, SQLHANDLE handle);

// Passes SQL_SUCCESS, SQL_SUCCESS_WITH_INFO and SQL_NO_DATA; anything else throws.
inline SQLRETURN Check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, std::string_view action) {
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return rc;
  ThrowDiagnostics(handle_type, handle, action);
}

// An ODBC handle of one type, freed when the object goes. Move-only.
class Handle {
 public:
  Handle() = default;
  // Allocates a handle of `type` under `parent` (SQL_NULL_HANDLE for an environment).
  Handle(SQLSMALLINT type, SQLHANDLE parent);
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept;
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  SQLHANDLE Get() const noexcept { return handle_; }
  SQLSMALLINT Type() const noexcept { return type_; }
  explicit operator bool() const noexcept { return handle_ != SQL_NULL_HANDLE; }
  void Reset() noexcept;

  // Check on this handle.
  SQLRETURN Check(SQLRETURN rc, std::string_view action) const { return odbc::Check(rc, type_, handle_, action); }

 private:
  SQLSMALLINT type_ = 0;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The ODBC 3 environment shared by every connection of the process.
SQLHENV SharedEnvironment();

}  // namespace zv::odbc
