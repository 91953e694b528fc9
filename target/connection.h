#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "target/fb_api.h"

namespace zv::fb {

// The login of a connection. Every connection of this program speaks WIN1250
// (the CRM database's character set) and SQL dialect 1.
struct Credentials {
  std::string user;
  std::string password;
};

inline constexpr char kConnectionCharset[] = "WIN1250";
inline constexpr unsigned kDialect = 1;

class Connection;

// Something that holds client handles of a connection (a transaction, a
// prepared statement) and must let them go when the connection closes.
class ConnectionDependent {
 public:
  explicit ConnectionDependent(Connection& connection);
  virtual ~ConnectionDependent();
  ConnectionDependent(const ConnectionDependent&) = delete;
  ConnectionDependent& operator=(const ConnectionDependent&) = delete;

  Connection& GetConnection() const noexcept { return connection_; }

 protected:
  friend class Connection;
  // Called before the connection detaches; must not throw.
  virtual void ReleaseHandles() noexcept = 0;

 private:
  Connection& connection_;
};

// One attachment to a database. `database` is what the client resolves: a plain
// file path opens the file through the embedded engine, "host:path" or
// "host/port:path" goes to a server.
class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Attaches; does nothing when already attached.
  void Attach(const std::string& database, const Credentials& credentials);
  // Rolls back what is still active, lets every prepared statement go and
  // detaches. A connection that died is released all the same. Never raises.
  void Close() noexcept;
  // Drops the attached database (the file is removed) and closes.
  void DropDatabase();

  bool Attached() const noexcept { return attachment_ != nullptr; }
  // The database-information request: true when the connection is open and
  // answers. A connection found dead is closed.
  bool CheckAlive();

  // The attachment; raises the client's "no active connection" error when closed.
  Firebird::IAttachment* Handle() const;

  // Creates a WIN1250, dialect-1 database and leaves it detached.
  static void CreateDatabase(const std::string& database, const Credentials& credentials);

 private:
  friend class ConnectionDependent;
  void Register(ConnectionDependent* d);
  void Unregister(ConnectionDependent* d) noexcept;

  Firebird::IAttachment* attachment_ = nullptr;
  std::mutex dependents_mutex_;
  std::vector<ConnectionDependent*> dependents_;
};

}  // namespace zv::fb
