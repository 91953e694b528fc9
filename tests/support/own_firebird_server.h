#pragma once

#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace zv::test {

// A Firebird server of one test alone (scripts/firebird-server on a free
// port, with a root directory of its own), for faults that must not touch the
// shared server: it is killed and started again. While the object lives,
// ZEVAZAV_FB_PORT and ZEVAZAV_FB_ROOT name it, for this process and its
// children: ServerHost(), ServerDataDir() and the test databases made
// meanwhile are on it. Made before those databases, gone after them.
class OwnFirebirdServer {
 public:
  OwnFirebirdServer();
  ~OwnFirebirdServer();
  OwnFirebirdServer(const OwnFirebirdServer&) = delete;
  OwnFirebirdServer& operator=(const OwnFirebirdServer&) = delete;

  // Ends the server at once (SIGKILL), as a crash or a power cut would: its
  // connections break, and what its transactions had not committed is lost.
  // Waits until it is gone.
  void Kill();
  // Starts it (again); returns once it accepts connections.
  void Start();

 private:
  void Script(const std::string& command);

  TempDir dir_;
  std::string port_;
  ScopedEnv port_setting_;
  ScopedEnv root_setting_;
};

}  // namespace zv::test
