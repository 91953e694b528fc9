#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "tools/sqlserver-standin/catalog.h"
#include "tools/sqlserver-standin/server_settings.h"

namespace zv::standin {

// Accepts clients on 127.0.0.1 and runs one session thread per connection.
class Server {
 public:
  // Loads the SQLite file into memory (later changes to the file are not seen)
  // and indexes its text keys in the SQL Server collation, so that lookups by
  // code compare as SQL Server does and still use an index. Throws
  // std::runtime_error when the file cannot be read or declares a type the
  // server cannot send.
  explicit Server(ServerSettings settings);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port) and returns the port bound.
  std::uint16_t Listen(std::uint16_t port);
  // Serves until RequestStop; then ends every session and returns.
  void Run();
  // Async-signal-safe.
  static void RequestStop();

 private:
  struct Client {
    int fd;
    std::shared_ptr<std::atomic<bool>> finished;
    std::thread thread;
  };

  void Accept();
  void ReapFinished();
  void StopAll();

  ServerSettings settings_;
  std::string database_uri_;
  sqlite3* keeper_ = nullptr;  // holds the in-memory copy for the sessions
  Catalog catalog_;
  int listen_fd_ = -1;
  int next_spid_ = 51;
  std::list<Client> clients_;
};

}  // namespace zv::standin
