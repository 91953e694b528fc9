#include "source/source_connection.h"

#include <algorithm>

#include "source/source_error.h"
#include "source/source_query.h"
#include "source/wide_text.h"

namespace zv {
namespace {

// A server that does not answer must not hold the caller for minutes.
constexpr SQLULEN kLoginTimeoutSeconds = 30;

}  // namespace

SourceConnection::~SourceConnection() {
  Close();
  for (SourceQuery* query : queries_) query->connection_ = nullptr;
}

void SourceConnection::Open(const std::string& connection_string) {
  Close();
  odbc::Handle dbc(SQL_HANDLE_DBC, odbc::SharedEnvironment());
  dbc.Check(SQLSetConnectAttr(dbc.Get(), SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0),
            "SQLSetConnectAttr(SQL_ATTR_ACCESS_MODE)");
  dbc.Check(SQLSetConnectAttr(dbc.Get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0),
            "SQLSetConnectAttr(SQL_ATTR_LOGIN_TIMEOUT)");
  odbc::WideString wide = odbc::ToWide(connection_string);
  const SQLRETURN rc = SQLDriverConnectW(dbc.Get(), nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()),
                                         nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  // The text holds the password: do not leave it in memory longer than needed.
  std::fill(wide.begin(), wide.end(), SQLWCHAR{0});
  dbc.Check(rc, "SQLDriverConnect");
  try {
    dbc.Check(SQLSetConnectAttr(dbc.Get(), SQL_ATTR_TXN_ISOLATION,
                                reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_UNCOMMITTED), 0),
              "SQLSetConnectAttr(SQL_ATTR_TXN_ISOLATION)");
  } catch (...) {
    SQLDisconnect(dbc.Get());
    throw;
  }
  dbc_ = std::move(dbc);
  connected_ = true;
}

void SourceConnection::Close() noexcept {
  for (SourceQuery* query : queries_) query->ReleaseStatement();
  if (connected_) SQLDisconnect(dbc_.Get());
  connected_ = false;
  dbc_.Reset();
}

void SourceConnection::FinishPendingResults(const SourceQuery* starting) {
  for (SourceQuery* query : queries_)
    if (query != starting && query->Pending()) query->FetchAll();
}

SQLHDBC SourceConnection::Handle() const {
  if (!connected_) throw SourceDatabaseError("Brak połączenia z bazą danych FPP CS", 0, "08003");
  return dbc_.Get();
}

}  // namespace zv
