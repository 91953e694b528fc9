#include "source/source_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "source/connection_string.h"
#include "source/source_error.h"
#include "source/source_query.h"
#include "source/wide_text.h"

namespace zv {
namespace {

// A server that does not answer must not hold the caller for minutes.
constexpr SQLULEN kLoginTimeoutSeconds = 30;

// A source that stops answering must not hold a run, and with it the import
// lock, for ever: the setting, or the default when it is missing or not a
// whole number of seconds.
SQLULEN QueryTimeoutSetting() {
  const char* value = std::getenv("ZEVAZAV_SOURCE_TIMEOUT");
  if (value == nullptr || *value == '\0') return SourceConnection::kDefaultQueryTimeoutSeconds;
  char* end = nullptr;
  errno = 0;
  const unsigned long long seconds = std::strtoull(value, &end, 10);
  if (errno != 0 || *end != '\0' || value[0] == '-') return SourceConnection::kDefaultQueryTimeoutSeconds;
  return static_cast<SQLULEN>(seconds);
}

}  // namespace

SourceConnection::~SourceConnection() {
  Close();
  for (SourceQuery* query : queries_) query->connection_ = nullptr;
}

void SourceConnection::Open(const std::string& server, const std::string& login, const std::string& password) {
  Close();
  odbc::Handle dbc(SQL_HANDLE_DBC, odbc::SharedEnvironment());
  dbc.Check(SQLSetConnectAttr(dbc.Get(), SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0),
            "SQLSetConnectAttr(SQL_ATTR_ACCESS_MODE)");
  dbc.Check(SQLSetConnectAttr(dbc.Get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0),
            "SQLSetConnectAttr(SQL_ATTR_LOGIN_TIMEOUT)");
  SQLRETURN rc;
  if (server.find('=') != std::string::npos) {
    odbc::WideString connection = odbc::ToWide(ConnectionStringWithLogin(server, login, password));
    rc = SQLDriverConnectW(dbc.Get(), nullptr, connection.data(), static_cast<SQLSMALLINT>(connection.size()), nullptr,
                           0, nullptr, SQL_DRIVER_NOPROMPT);
    // The text holds the password: it does not stay in memory.
    std::fill(connection.begin(), connection.end(), SQLWCHAR{0});
  } else {
    // A data source takes the login as it is: no escaping to get wrong.
    odbc::WideString dsn = odbc::ToWide(server), user = odbc::ToWide(login), secret = odbc::ToWide(password);
    rc = SQLConnectW(dbc.Get(), dsn.data(), static_cast<SQLSMALLINT>(dsn.size()), login.empty() ? nullptr : user.data(),
                     static_cast<SQLSMALLINT>(user.size()), login.empty() ? nullptr : secret.data(),
                     static_cast<SQLSMALLINT>(secret.size()));
    std::fill(secret.begin(), secret.end(), SQLWCHAR{0});
  }
  dbc.Check(rc, "SQLConnect");
  try {
    dbc.Check(
        SQLSetConnectAttr(dbc.Get(), SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_UNCOMMITTED), 0),
        "SQLSetConnectAttr(SQL_ATTR_TXN_ISOLATION)");
  } catch (...) {
    SQLDisconnect(dbc.Get());
    throw;
  }
  dbc_ = std::move(dbc);
  connected_ = true;
  query_timeout_seconds_ = QueryTimeoutSetting();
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
