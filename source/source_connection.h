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

  // Closes first; raises SourceDatabaseError when the driver refuses.
  void Open(const std::string& connection_string);
  // Closes every query of the connection too; never throws.
  void Close() noexcept;
  bool Connected() const noexcept { return connected_; }

  // The connection handle, for the queries; SourceDatabaseError when closed.
  SQLHDBC Handle() const;

 private:
  friend class SourceQuery;
  void Attach(SourceQuery* query) { queries_.insert(query); }
  void Detach(SourceQuery* query) { queries_.erase(query); }
  // Reads the rest of every other query's result into memory.
  void FinishPendingResults(const SourceQuery* starting);

  odbc::Handle dbc_;
  bool connected_ = false;
  std::set<SourceQuery*> queries_;
};

}  // namespace zv
