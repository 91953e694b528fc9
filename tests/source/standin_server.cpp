#include "tests/source/standin_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/fppcs-dataset/dataset_generator.h"

extern char** environ;

namespace zv::test {
namespace {

// A true result means waitpid has reaped the child, so pid_ must not be waited for again.
bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

// A fixed seed and reference date make each generated database the same.
dataset::DatasetOptions SmallDataset() {
  dataset::DatasetOptions options = dataset::PresetOptions("small");
  options.seed = 11;
  options.reference_date = EncodeDate(2024, 3, 31);
  return options;
}

// dir_ is declared before database_path_, so the directory exists when the path is taken from it.
StandinServer::StandinServer(const dataset::DatasetOptions& options) : database_path_(dir_.File("fppcs.db")) {
  dataset::GenerateDataset(options, database_path_);
  const std::string port_file = dir_.File("port");
  std::vector<std::string> arguments = {ZV_STANDIN_PROGRAM, "serve", "--db", database_path_, "--port", "0",
                                        "--port-file", port_file, "--user", kUser};
  // The password goes only through the environment. Any inherited entry of the same name is
  // dropped, so the child sees exactly one.
  std::vector<std::string> environment = {std::string("ZEVAZAV_STANDIN_PASSWORD=") + kPassword};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("ZEVAZAV_STANDIN_PASSWORD=", 0) != 0) environment.emplace_back(*e);
  // argv and envp point into the strings of arguments and environment, which must outlive execve.
  // Each list ends with the null pointer that execve requires.
  std::vector<char*> argv, envp;
  for (auto& a : arguments) argv.push_back(a.data());
  for (auto& e : environment) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const std::string log = dir_.File("standin.log");

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // In the child, stdout and stderr go to the log. If execve fails, _exit(127) ends the child
  // without running the parent's exit handlers.
  if (pid_ == 0) {
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    if (out != nullptr) dup2(fileno(stdout), STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(port_file);
    // An empty or half-written file fails the read or gives 0, and the loop tries again 10 ms
    // later, for up to 20 s.
    if (in >> port_ && port_ > 0) return;
    if (Exited(pid_)) {
      pid_ = -1;
      std::ifstream messages(log);
      throw std::runtime_error("the stand-in did not start: " +
                               std::string(std::istreambuf_iterator<char>(messages), {}));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A constructor that throws gets no destructor call, so the child is killed and reaped here.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  throw std::runtime_error("the stand-in did not report its port");
}

// Sends SIGTERM, then checks up to 500 times, 10 ms apart (about 5 s). kill(pid_, 0) succeeds only
// while the child is unreaped; in that case SIGKILL and a blocking wait end it.
StandinServer::~StandinServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 500 && !Exited(pid_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (kill(pid_, 0) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string StandinServer::ConnectionString() const {
  return "Driver=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(port_) +
         ";Database=FPPCS;TDS_Version=7.4;ClientCharset=UTF-8";
}

TOpcjeGImp StandinServer::Configuration(const std::string& password) const {
  TOpcjeGImp options;
  options.Serwer = ConnectionString();
  options.Login = kUser;
  options.Haslo = password;
  return options;
}

}  // namespace zv::test
