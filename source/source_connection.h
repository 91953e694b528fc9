#pragma once

#include <set>
#include <string>

#include "source/odbc_handles.h"

namespace zv {

class SourceQuery;

// The read-only ODBC connection to the source database. It sees uncommitted
// data (the source is never locked by our reading) and talks UTF-8 / UTF-16.
class SourceConnection {
 public:
  SourceConnection() = default;
  ~SourceConnection();
  SourceConnection(const SourceConnection&) = delete;
  SourceConnection& operator=(const SourceConnection&) = delete;

  // Closes first, then connects to `server`: an ODBC data source name, or
  // (when it contains "=") a complete connection string, to which the login is
  // added. Raises SourceDatabaseError when the driver refuses.
  void Open(const std::string& server, const std::string& login, const std::string& password);
  // Closes every query of the connection too; never throws.
  void Close() noexcept;
  bool Connected() const noexcept { return connected_; }

  // The connection handle, for the queries; SourceDatabaseError when closed.
  SQLHDBC Handle() const;

  // How long a query waits for the server to say anything, at its start or
  // in the middle of its rows, before it fails with the driver's timeout
  // error; 0 waits for ever. Taken from ZEVAZAV_SOURCE_TIMEOUT (seconds,
  // default kDefaultQueryTimeoutSeconds) when the connection opens.
  static constexpr SQLULEN kDefaultQueryTimeoutSeconds = 600;
  SQLULEN QueryTimeoutSeconds() const noexcept { return query_timeout_seconds_; }

 private:
  friend class SourceQuery;
  void Attach(SourceQuery* query) { queries_.insert(query); }
  void Detach(SourceQuery* query) { queries_.erase(query); }
  // Reads the rest of every other query's result into memory.
  void FinishPendingResults(const SourceQuery* starting);

  odbc::Handle dbc_;
  bool connected_ = false;
  SQLULEN query_timeout_seconds_ = kDefaultQueryTimeoutSeconds;
  std::set<SourceQuery*> queries_;
};

}  // namespace zv
