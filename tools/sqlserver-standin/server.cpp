/*
 * Builds a private in-memory SQLite copy of the configured file and serves loopback TCP clients,
 * one thread per connection, each running a Session. The constructor opens a writable memdb
 * database under a process-unique name, copies the file into it, registers the SQL Server
 * functions, loads the catalog and adds collated indexes; sessions later open the same name
 * read-only through database_uri_. Listen must be called before Run. Run polls the listening
 * socket and a wake pipe, accepting clients and joining finished sessions, until RequestStop
 * writes to the pipe; it then shuts down and joins every remaining session.
 */
#include "tools/sqlserver-standin/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/sqlserver-standin/session.h"
#include "tools/sqlserver-standin/sqlite_functions.h"

namespace zv::standin {
namespace {

// Process-wide self-pipe shared by all Server instances: RequestStop writes to the write end and
// Run polls the read end. It is created non-blocking, so a write from a signal handler cannot
// block.
int g_wake_pipe[2] = {-1, -1};

// A null db (sqlite3_open_v2 could not allocate a handle) is reported as out of memory instead of
// asking SQLite for a message.
std::runtime_error SqliteError(sqlite3* db, const std::string& what) {
  return std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Copies the database file into the in-memory database `memory`.
void CopyIntoMemory(const std::string& path, sqlite3* memory) {
  sqlite3* file = nullptr;
  // SQLite can return a handle even when the open fails, so the message is read from it first and
  // the handle is closed before throwing.
  if (sqlite3_open_v2(path.c_str(), &file, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    const auto error = SqliteError(file, "cannot open " + path);
    sqlite3_close(file);
    throw error;
  }
  // One backup step with -1 copies every page at once, so rc is SQLITE_DONE only when the whole
  // file was copied.
  sqlite3_backup* backup = sqlite3_backup_init(memory, "main", file, "main");
  const int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
  sqlite3_backup_finish(backup);
  // The message is taken before sqlite3_close, which frees the text that sqlite3_errmsg returned.
  const std::string message = sqlite3_errmsg(file);
  sqlite3_close(file);
  if (rc != SQLITE_DONE) throw std::runtime_error("cannot read " + path + ": " + message);
}

// Embedded double quotes are doubled; for example a"b becomes "a""b".
std::string Quote(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Returns the given column of every row, with NULL read as an empty string; a statement that fails
// to prepare throws with the SQL as context.
std::vector<std::string> Strings(sqlite3* db, const std::string& sql, int column) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) throw SqliteError(db, sql);
  std::vector<std::string> out;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, column);
    out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(stmt);
  return out;
}

// For every index of the file that starts with a text column, an index of the
// same columns with the texts in the SQL Server collation.
void IndexTextKeys(sqlite3* db, const Catalog& catalog) {
  // Counts indexes across all tables, so the names zv_collated_1, zv_collated_2 and so on stay
  // unique within the database.
  int number = 0;
  for (const auto& table :
       Strings(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%'", 0)) {
    const CatalogTable* info = catalog.Find(table);
    // Tables the catalog does not know are left without collated indexes.
    if (!info) continue;
    for (const auto& index : Strings(db, "SELECT name FROM pragma_index_list(" + Quote(table) + ")", 0)) {
      std::string columns;
      bool text_first = false;
      for (const auto& column :
           Strings(db, "SELECT name FROM pragma_index_info(" + Quote(index) + ") ORDER BY seqno", 0)) {
        const CatalogColumn* c = info->Find(column);
        // A column the catalog does not list is treated as non-text and keeps SQLite's default
        // collation.
        const bool text = c && IsText(c->type.type);
        if (columns.empty()) text_first = text;
        columns +=
            (columns.empty() ? "" : ", ") + Quote(column) + (text ? std::string(" COLLATE ") + kCollationName : "");
      }
      // Only the first column decides. An index on (code, year) with code text becomes a new index
      // on ("code" COLLATE kCollationName, "year"); an index starting with year is skipped.
      if (!text_first) continue;
      const std::string sql = "CREATE INDEX " + Quote("zv_collated_" + std::to_string(++number)) + " ON " +
                              Quote(table) + " (" + columns + ")";
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw SqliteError(db, sql);
    }
  }
}

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

Server::Server(ServerSettings settings) : settings_(std::move(settings)) {
  static std::atomic<int> instances{0};
  // The process id and a per-process counter give each Server its own memdb name; a name beginning
  // with '/' makes the memdb database shared by every connection in the process that opens it.
  const std::string name = "/zv-standin-" + std::to_string(getpid()) + "-" + std::to_string(++instances);
  database_uri_ = "file:" + name + "?vfs=memdb&mode=ro";
  try {
    const std::string writable = "file:" + name + "?vfs=memdb";
    // keeper_ stays open for the Server's lifetime, because a memdb database is freed when its
    // last connection closes.
    if (sqlite3_open_v2(writable.c_str(), &keeper_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK) {
      throw SqliteError(keeper_, "cannot create the in-memory database");
    }
    CopyIntoMemory(settings_.sqlite_path, keeper_);
    RegisterSqlServerFunctions(keeper_);
    catalog_ = Catalog::Load(keeper_);
    IndexTextKeys(keeper_, catalog_);
  } catch (...) {
    sqlite3_close(keeper_);
    throw;
  }
  if (g_wake_pipe[0] < 0 && pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) throw SystemError("pipe");
}

Server::~Server() {
  // Sessions are joined before keeper_ closes, so the shared memdb outlives every session
  // connection.
  StopAll();
  if (listen_fd_ >= 0) close(listen_fd_);
  sqlite3_close(keeper_);
}

std::uint16_t Server::Listen(std::uint16_t port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw SystemError("socket");
  const int one = 1;
  // SO_REUSEADDR lets a restarted server bind a port still in TIME_WAIT.
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw SystemError("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  if (listen(listen_fd_, 64) != 0) throw SystemError("listen");
  socklen_t length = sizeof address;
  // With port 0 the kernel chooses the port, and getsockname reports it.
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

void Server::RequestStop() {
  const char byte = 1;
  if (g_wake_pipe[1] >= 0) {
    // Only write() is used, which is async-signal-safe. A failed write on a full pipe is harmless
    // because a wake byte is already pending.
    [[maybe_unused]] const ssize_t n = write(g_wake_pipe[1], &byte, 1);
  }
}

void Server::Run() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    // The one-second timeout lets finished sessions be reaped even when no client connects; EINTR
    // from a signal is retried.
    const int n = poll(fds, 2, 1000);
    if (n < 0 && errno != EINTR) throw SystemError("poll");
    if (fds[1].revents & POLLIN) break;
    if (n > 0 && (fds[0].revents & POLLIN)) Accept();
    ReapFinished();
  }
  StopAll();
}

void Server::Accept() {
  const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  // A failed accept is ignored and Run polls again.
  if (fd < 0) return;
  const int one = 1;
  // TCP_NODELAY sends small replies immediately instead of waiting to batch them.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  const int spid = next_spid_++;
  // SPIDs run from 51 to 32000; after 32000 is handed out, the counter returns to 51.
  if (next_spid_ > 32000) next_spid_ = 51;
  // The thread reads settings_, database_uri_ and catalog_ through this, which stay valid because
  // StopAll joins every thread before the Server is destroyed.
  clients_.push_back({fd, finished, std::thread([this, fd, finished, spid] {
                        Session(fd, settings_, database_uri_, catalog_, spid).Run();
                        // The Session temporary is destroyed before finished is set, so
                        // ReapFinished only joins a thread that has no more work.
                        finished->store(true);
                      })});
}

// Joins the sessions that ended; their sockets are closed only here, after the
// thread is gone, so a descriptor number is never reused while shut down below.
void Server::ReapFinished() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (!it->finished->load()) {
      ++it;
      continue;
    }
    it->thread.join();
    close(it->fd);
    it = clients_.erase(it);
  }
}

void Server::StopAll() {
  // Every socket is shut down before any join, so each session blocked reading its client wakes up
  // and ends instead of being joined one at a time while the others wait.
  for (auto& c : clients_) shutdown(c.fd, SHUT_RDWR);
  for (auto& c : clients_) {
    c.thread.join();
    close(c.fd);
  }
  clients_.clear();
}

}  // namespace zv::standin
