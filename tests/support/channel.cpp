/*
 * Gives each PrivateChannel its own ZEVAZAV_RUNTIME_DIR for as long as it lives, and polls
 * FindWindow until a captioned window appears.
 */
#include "tests/support/channel.h"

#include <cstdlib>

#include "tests/support/wait_until.h"

namespace zv::test {

PrivateChannel::PrivateChannel() { setenv("ZEVAZAV_RUNTIME_DIR", RuntimeDir().c_str(), 1); }

PrivateChannel::~PrivateChannel() { unsetenv("ZEVAZAV_RUNTIME_DIR"); }

platform::WindowHandle WaitForWindow(const std::string& caption, std::chrono::milliseconds limit) {
  platform::WindowHandle found = 0;
  // found keeps the last lookup, so it stays 0 if the limit passes first.
  WaitUntil([&] { return (found = platform::FindWindow(caption)) != 0; }, limit);
  return found;
}

}  // namespace zv::test
