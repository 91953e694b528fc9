#pragma once

#include <chrono>
#include <string>

#include "platform/control_channel.h"
#include "tests/support/temp_dir.h"

namespace zv::test {

// The channel directory of this test alone (ZEVAZAV_RUNTIME_DIR for this process
// and its children), so that parallel tests never see each other's windows.
class PrivateChannel {
 public:
  PrivateChannel();
  ~PrivateChannel();
  PrivateChannel(const PrivateChannel&) = delete;
  PrivateChannel& operator=(const PrivateChannel&) = delete;

  std::string RuntimeDir() const { return dir_.File("rt"); }

 private:
  TempDir dir_;
};

// The window with this caption, waiting for it to appear; 0 when it does not.
platform::WindowHandle WaitForWindow(const std::string& caption, std::chrono::milliseconds limit);

}  // namespace zv::test
