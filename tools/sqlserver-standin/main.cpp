// sqlserver-standin: a small SQL Server for the tests, the demo and the
// benchmark. It speaks the tabular data stream protocol (7.2-7.4) on
// 127.0.0.1 and answers the importer's read-only T-SQL from a SQLite file,
// which it copies into memory at start (restart it to serve later changes).
//
//   sqlserver-standin serve --db FILE [--port N] [--port-file F] [--pid-file F]
//                           [--database NAME] [--user NAME] [--daemon] [--log F]
//   sqlserver-standin stop --pid-file F
//   sqlserver-standin init --db FILE --schema fppcs-schema.sql
//   sqlserver-standin sql --db FILE [--script F]    (statements, standard input by default;
//                                                    prints the rows of queries, values split by |)
//
// Settings: ZEVAZAV_STANDIN_USER (default fppcs), ZEVAZAV_STANDIN_PASSWORD (default
// fppcs), ZEVAZAV_STANDIN_DATABASE (default FPPCS); options override the first and last.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "tools/sqlserver-standin/server.h"

namespace {

std::string EnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// Written under a temporary name and renamed, so a reader never sees half a file.
void WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text << "\n";
    if (!out) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

void HandleStopSignal(int) { zv::standin::Server::RequestStop(); }

void InstallSignals() {
  struct sigaction sa {};
  sa.sa_handler = HandleStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void RedirectOutput(const std::string& log) {
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (in >= 0) dup2(in, STDIN_FILENO);
  if (out >= 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
  }
}

int Serve(const zv::standin::ServerSettings& settings, int port, const std::string& port_file,
          const std::string& pid_file, bool daemon, const std::string& log) {
  zv::standin::Server server(settings);
  const auto bound = server.Listen(static_cast<std::uint16_t>(port));
  if (daemon) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child > 0) {
      if (!pid_file.empty()) WriteFileAtomically(pid_file, std::to_string(child));
      if (!port_file.empty()) WriteFileAtomically(port_file, std::to_string(bound));
      std::cout << bound << std::endl;
      std::_Exit(0);
    }
    setsid();
    RedirectOutput(log);
  } else {
    if (!pid_file.empty()) WriteFileAtomically(pid_file, std::to_string(getpid()));
    if (!port_file.empty()) WriteFileAtomically(port_file, std::to_string(bound));
    std::cout << bound << std::endl;
  }
  InstallSignals();
  server.Run();
  if (!pid_file.empty()) std::filesystem::remove(pid_file);
  return 0;
}

int Stop(const std::string& pid_file) {
  std::ifstream in(pid_file);
  pid_t pid = 0;
  if (!(in >> pid) || pid <= 0) {
    std::cerr << "sqlserver-standin: no running instance recorded in " << pid_file << "\n";
    return 1;
  }
  if (kill(pid, SIGTERM) != 0) {
    std::filesystem::remove(pid_file);
    return 0;  // already gone
  }
  for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (kill(pid, 0) == 0) {
    std::cerr << "sqlserver-standin: process " << pid << " did not stop\n";
    return 1;
  }
  std::filesystem::remove(pid_file);
  return 0;
}

// The whole text of a file; "-" is standard input.
std::string ReadScript(const std::string& path) {
  std::stringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
    return text.str();
  }
  std::ifstream in(path);
  text << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read " + path);
  return text.str();
}

// One row of a query on standard output, its values separated by "|" (NULL as nothing).
int PrintRow(void*, int columns, char** values, char**) {
  for (int i = 0; i < columns; ++i) std::cout << (i > 0 ? "|" : "") << (values[i] != nullptr ? values[i] : "");
  std::cout << "\n";
  return 0;
}

using RowCallback = int (*)(void*, int, char**, char**);

// Runs the statements of `script` on a database file opened with `open_flags`,
// handing the rows of queries to `row`; throws with SQLite's message.
void RunScript(const std::string& db_path, int open_flags, const std::string& script, RowCallback row = nullptr) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(db_path.c_str(), &db, open_flags, nullptr);
  char* error = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, script.c_str(), row, nullptr, &error);
  const std::string message = error ? error : sqlite3_errmsg(db);
  sqlite3_free(error);
  // Closing undoes a transaction the script left open.
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(db_path + ": " + message);
}

// Creates a database file with the tables of the schema script (no rows).
int Init(const std::string& db_path, const std::string& schema_path) {
  if (std::filesystem::exists(db_path)) {
    std::cerr << "sqlserver-standin: " << db_path << " already exists\n";
    return 1;
  }
  const std::string schema = ReadScript(schema_path);
  try {
    RunScript(db_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, schema);
  } catch (const std::exception& e) {
    std::filesystem::remove(db_path);
    throw std::runtime_error(std::string("creating ") + e.what());
  }
  return 0;
}

// Changes an existing database file: every statement of the script, or, when
// one fails, none; the rows of its queries are printed. A running server goes
// on serving what it copied at start.
int Sql(const std::string& db_path, const std::string& script_path) {
  RunScript(db_path, SQLITE_OPEN_READWRITE, "BEGIN;\n" + ReadScript(script_path) + "\n;COMMIT;", PrintRow);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"SQL Server stand-in: serves a SQLite file over the SQL Server protocol on 127.0.0.1"};
  app.require_subcommand(1);

  zv::standin::ServerSettings settings;
  settings.user = EnvOr("ZEVAZAV_STANDIN_USER", "fppcs");
  settings.password = EnvOr("ZEVAZAV_STANDIN_PASSWORD", "fppcs");
  settings.database = EnvOr("ZEVAZAV_STANDIN_DATABASE", "FPPCS");
  int port = 0;
  std::string port_file, pid_file, log;
  bool daemon = false;

  auto* serve = app.add_subcommand("serve", "serve a SQLite database file");
  serve->add_option("--db", settings.sqlite_path, "SQLite file with the tables")->required()->check(CLI::ExistingFile);
  serve->add_option("--port", port, "TCP port on 127.0.0.1; 0 picks a free one")->check(CLI::Range(0, 65535));
  serve->add_option("--port-file", port_file, "write the port bound to this file");
  serve->add_option("--pid-file", pid_file, "write the server's process id to this file");
  serve->add_option("--database", settings.database, "database name clients ask for");
  serve->add_option("--user", settings.user, "login name (password: ZEVAZAV_STANDIN_PASSWORD)");
  serve->add_flag("--daemon", daemon, "detach and run in the background");
  serve->add_option("--log", log, "with --daemon: append messages to this file");

  auto* stop = app.add_subcommand("stop", "stop an instance started with --pid-file");
  stop->add_option("--pid-file", pid_file, "the instance's pid file")->required();

  std::string db_path, schema_path;
  auto* init = app.add_subcommand("init", "create a database file from a schema script");
  init->add_option("--db", db_path, "SQLite file to create")->required();
  init->add_option("--schema", schema_path, "SQL script with the tables")->required()->check(CLI::ExistingFile);

  std::string script_path = "-";
  auto* sql = app.add_subcommand(
      "sql",
      "run SQL statements on a database file (all of them, or none when one fails) and print the rows "
      "of its queries, values separated by |");
  sql->add_option("--db", db_path, "the SQLite file to change")->required()->check(CLI::ExistingFile);
  sql->add_option("--script", script_path, "file with the statements; - reads standard input")->capture_default_str();

  CLI11_PARSE(app, argc, argv);
  try {
    if (*stop) return Stop(pid_file);
    if (*init) return Init(db_path, schema_path);
    if (*sql) return Sql(db_path, script_path);
    return Serve(settings, port, port_file, pid_file, daemon, log);
  } catch (const std::exception& e) {
    std::cerr << "sqlserver-standin: " << e.what() << "\n";
    return 1;
  }
}
