#include "tests/support/own_firebird_server.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/free_port.h"
#include "tests/support/wait_until.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;

constexpr auto kPatience = std::chrono::seconds(30);

// The process's parent and state letter from /proc; none once it is gone.
struct ProcessState {
  pid_t parent = 0;
  char state = '?';
};
std::optional<ProcessState> StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // "pid (name) state ppid ...": the name may hold blanks and brackets.
  std::istringstream rest(line.substr(line.rfind(')') + 1));
  ProcessState state;
  rest >> state.state >> state.parent;
  return state;
}

bool Gone(pid_t pid) {
  const auto state = StateOf(pid);
  return !state || state->state == 'Z';
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (const auto state = StateOf(pid); state && state->parent == parent) children.push_back(pid);
  }
  return children;
}

}  // namespace

OwnFirebirdServer::OwnFirebirdServer()
    : port_(std::to_string(FreePort())),
      port_setting_("ZEVAZAV_FB_PORT", port_),
      root_setting_("ZEVAZAV_FB_ROOT", (dir_.Path() / "firebird").string()) {
  Start();
}

OwnFirebirdServer::~OwnFirebirdServer() {
  try {
    Script("stop");
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
  }
}

void OwnFirebirdServer::Script(const std::string& command) {
  const std::string line = std::string("'") + ZV_SOURCE_DIR + "/scripts/firebird-server' " + command;
  if (std::system(line.c_str()) != 0)
    throw std::runtime_error("firebird-server " + command + " failed on port " + port_);
}

void OwnFirebirdServer::Start() { Script("start"); }

void OwnFirebirdServer::Kill() {
  const fs::path pid_file = dir_.Path() / "firebird" / "firebird.pid";
  std::ifstream in(pid_file);
  pid_t recorded = 0;
  if (!(in >> recorded) || recorded <= 0) throw std::runtime_error("the own Firebird server has no process");
  // Started as root, the recorded process is the one that runs the server as
  // its own user; the server is its child.
  std::vector<pid_t> servers = ChildrenOf(recorded);
  if (servers.empty()) servers.push_back(recorded);
  for (pid_t server : servers) ::kill(server, SIGKILL);
  if (!WaitUntil([&] { return Gone(recorded); }, kPatience))
    throw std::runtime_error("the own Firebird server did not end");
  // An ended process not yet reaped by whoever adopted it still passes the
  // script's test of a running server.
  fs::remove(pid_file);
}

}  // namespace zv::test
