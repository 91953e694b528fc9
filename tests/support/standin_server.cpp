#include "tests/support/standin_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "source/connection_string.h"
#include "tests/support/wait_until.h"
#include "tools/fppcs-dataset/dataset_generator.h"
#include "tools/fppcs-dataset/sqlite_writer.h"

namespace zv::test {
namespace {

// Generous, for sanitizer builds on a busy machine and for the large datasets
// of the benchmarks, which the stand-in reads into memory before it listens.
constexpr auto kPatience = std::chrono::seconds(60);

// Runs statements on an existing SQLite file, in one transaction.
void ChangeDataset(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // On an error sqlite3_exec stops, and closing the handle rolls back the open transaction, so the
  // file keeps none of the changes.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, ("BEGIN;\n" + sql + "\nCOMMIT;\n").c_str(), nullptr, nullptr, nullptr);
  const std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("changing the dataset " + path + ": " + message);
}

}  // namespace

std::string SourceDataset::Make(const std::string& path) const {
  // An existing file is served as it is, and `path` goes unused.
  if (!file_.empty()) return file_;
  if (generated_) {
    dataset::GenerateDataset(*generated_, path);
  } else {
    dataset::SqliteDatabase(path).Execute(std::string(dataset::FppcsSchemaSql()));
  }
  // Test statements run after the schema or generated data, so they can alter generated rows.
  if (!sql_.empty()) ChangeDataset(path, sql_);
  return path;
}

dataset::DatasetOptions SmallDataset() {
  dataset::DatasetOptions options = dataset::PresetOptions("small");
  options.seed = 11;
  options.reference_date = EncodeDate(2024, 3, 31);
  return options;
}

StandinServer::StandinServer(const SourceDataset& dataset, std::string password, std::string user)
    : database_path_(dataset.Make(dir_.File("fppcs.db"))), user_(std::move(user)), password_(std::move(password)) {
  Start();
}

void StandinServer::Start() {
  const std::string port_file = dir_.File("port");
  std::filesystem::remove(port_file);  // the port of an earlier start
  process_ = std::make_unique<ChildProgram>(
      ZV_STANDIN_PROGRAM,
      std::vector<std::string>{"serve", "--db", database_path_, "--port", "0", "--port-file", port_file}, dir_.Path(),
      dir_.Path(),
      std::map<std::string, std::string>{{"ZEVAZAV_STANDIN_USER", user_},
                                         {"ZEVAZAV_STANDIN_PASSWORD", password_},
                                         {"ZEVAZAV_STANDIN_DATABASE", kDatabase}});
  const bool started = WaitUntil(
      [&] {
        std::ifstream in(port_file);
        // Waiting also stops when the child has exited, so a failed start throws with its stderr
        // instead of waiting out the full patience.
        return ((in >> port_) && port_ > 0) || !process_->Running();
      },
      kPatience);
  if (!started || port_ <= 0) throw std::runtime_error("the stand-in did not start: " + process_->Stderr());
}

StandinServer::~StandinServer() { Stop(); }

void StandinServer::Stop() {
  // After Kill the process is already gone. The flag is cleared so that a server started by a
  // later Restart is still stopped at the end.
  if (killed_) {
    killed_ = false;
    return;
  }
  process_->Signal(SIGTERM);
  EXPECT_EQ(process_->WaitExit(kPatience), 0) << "the stand-in did not end cleanly: " << process_->Stderr();
}

void StandinServer::Kill() {
  process_->Signal(SIGKILL);
  // The exit status is not checked, since a killed process does not end with 0.
  process_->WaitExit(kPatience);
  killed_ = true;
}

void StandinServer::Restart() {
  Stop();
  Start();
}

namespace {

std::string ConnectionStringOf(int port, const std::string& database) {
  return "Driver=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(port) + ";Database=" + database + ";TDS_Version=7.4";
}

}  // namespace

std::string StandinServer::ConnectionString(const std::string& database) const {
  return ConnectionStringOf(port_, database);
}

std::string StandinServer::ConnectionStringVia(int port) const { return ConnectionStringOf(port, kDatabase); }

std::string StandinServer::ConnectionStringWithLogin(const std::string& password, const std::string& database) const {
  return zv::ConnectionStringWithLogin(ConnectionString(database), user_, password);
}

TOpcjeGImp StandinServer::Configuration(const std::string& password) const {
  TOpcjeGImp options;
  // The server entry carries no login; the user and password travel in their own fields.
  options.Serwer = ConnectionString();
  options.Login = user_;
  options.Haslo = password;
  return options;
}

}  // namespace zv::test
