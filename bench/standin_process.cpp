#include "bench/standin_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "platform/datetime.h"
#include "tools/fppcs-dataset/dataset_generator.h"

namespace zv::bench {
namespace {

constexpr char kDriver[] = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

// An unset and an empty variable both fall back, so setting one to empty does not clear the value.
std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// Runs the program with the arguments (its standard output discarded) and
// waits for it; its exit status, or -1.
int Run(std::vector<std::string> arguments) {
  // The pointers refer into arguments, which this call owns and which outlives execv in the child.
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Only standard output goes to /dev/null; standard error is kept, so the program's errors
    // still reach the terminal.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit leaves the child without running the parent's exit
    // handlers or stream flushes, and 127 becomes the status returned.
    _exit(127);
  }
  int status = 0;
  // A child ended by a signal, or a failed wait, counts as -1, the same as a failed fork.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string BenchDataset(const std::filesystem::path& dir) {
  return GeneratedDataset(dir, "fppcs-bench-seed1", dataset::PresetOptions("bench"));
}

std::string GeneratedDataset(const std::filesystem::path& dir, const std::string& name,
                             dataset::DatasetOptions options) {
  const std::filesystem::path file = dir / (name + ".sqlite");
  // An existing file is taken as complete because a finished file appears only through the rename
  // below; its options are not compared.
  if (std::filesystem::exists(file)) return file.string();
  std::filesystem::create_directories(dir);
  // The seed and reference date are fixed whatever the caller passes, so a given name always holds
  // the same rows.
  options.seed = 1;
  options.reference_date = EncodeDate(2024, 3, 31);
  std::cerr << "Generating the dataset " << file << " (once)..." << std::endl;
  // Written under another name and renamed, so that a run cut short leaves no half file.
  const std::filesystem::path partial = dir / ("partial-" + std::to_string(getpid()) + ".sqlite");
  // The pid in the partial name keeps processes generating at the same time from writing one file.
  dataset::GenerateDataset(options, partial.string());
  std::filesystem::rename(partial, file);
  return file.string();
}

StandinProcess::StandinProcess(std::string program, const std::string& database) : program_(std::move(program)) {
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the path of the created directory.
  std::string pattern = (std::filesystem::temp_directory_path() / "zevazav-bench-standin-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temp directory");
  dir_ = pattern;
  // As a daemon it returns once the port is bound and both files are written.
  const int status = Run({program_, "serve", "--db", database, "--port", "0", "--port-file", (dir_ / "port").string(),
                          "--pid-file", (dir_ / "pid").string(), "--daemon", "--log", (dir_ / "log").string()});
  std::ifstream port(dir_ / "port");
  // A nonzero status, an unreadable port file or a port not above zero all throw with the log
  // text, after the directory is removed.
  if (status != 0 || !(port >> port_) || port_ <= 0) {
    const std::string log = ReadFile(dir_ / "log");
    std::filesystem::remove_all(dir_);
    throw std::runtime_error("the SQL Server stand-in did not start: " + log);
  }
}

StandinProcess::~StandinProcess() {
  // A failed stop is reported rather than thrown, since throwing from a destructor would end the
  // program; the directory is removed either way.
  if (Run({program_, "stop", "--pid-file", (dir_ / "pid").string()}) != 0)
    std::cerr << "the SQL Server stand-in did not stop: " << ReadFile(dir_ / "log") << std::endl;
  // The error_code overload keeps a removal failure from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

TOpcjeGImp StandinProcess::Configuration() const {
  TOpcjeGImp options;
  options.Serwer = std::string("DRIVER=") + kDriver + ";SERVER=127.0.0.1;PORT=" + std::to_string(port_) +
                   ";DATABASE=" + EnvOr("ZEVAZAV_STANDIN_DATABASE", "FPPCS") + ";TDS_Version=7.4";
  options.Login = EnvOr("ZEVAZAV_STANDIN_USER", "fppcs");
  options.Haslo = EnvOr("ZEVAZAV_STANDIN_PASSWORD", "fppcs");
  return options;
}

}  // namespace zv::bench
