/*
 * Starts the test peer as a child process and waits for its ready line before a test uses its
 * window handle. With as_nobody, the peer runs under setpriv as another user and group. A given
 * runtime_dir reaches the peer through ZEVAZAV_RUNTIME_DIR. The destructor kills the peer, then
 * scans its stderr for sanitizer reports.
 */
#include "tests/platform/channel_test_support.h"

#include <signal.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <vector>

#include "tests/support/wait_until.h"

namespace zv::platform::testing {
namespace {

// Generous, for sanitizer builds on a busy machine; no test waits this long
// unless it is failing.
constexpr std::chrono::milliseconds kPatience{30'000};

std::string PeerProgram(const PeerOptions& options) {
  return options.as_nobody ? "/usr/bin/setpriv" : CHANNEL_PEER_PATH;
}

std::vector<std::string> PeerArguments(const PeerOptions& options) {
  std::vector<std::string> arguments;
  // setpriv takes its own options first, then the peer program, then the caption.
  if (options.as_nobody) arguments = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", CHANNEL_PEER_PATH};
  arguments.push_back(options.caption);
  return arguments;
}

std::map<std::string, std::string> PeerEnvironment(const PeerOptions& options) {
  if (options.runtime_dir.empty()) return {};
  return {{"ZEVAZAV_RUNTIME_DIR", options.runtime_dir}};
}

}  // namespace

PeerProcess::PeerProcess(const PeerOptions& options, const std::filesystem::path& output_dir)
    : child_(PeerProgram(options), PeerArguments(options), output_dir, output_dir, PeerEnvironment(options)) {
  // The peer prints "ready <handle>" once its window exists.
  std::string ready;
  test::WaitUntil(
      [&] {
        ready = child_.Stdout();
        // Also stops waiting when the child ends, so a peer that fails at once is reported without
        // waiting out the full patience.
        return ready.ends_with('\n') || !child_.Running();
      },
      kPatience);
  if (!ready.ends_with('\n')) {
    Kill();
    throw std::runtime_error("the peer did not get ready; its log:\n" + Log());
  }
  // The handle is the number after the first space: "ready 42\n" gives 42, with stoll stopping at
  // the newline.
  handle_ = std::stoll(ready.substr(ready.find(' ') + 1));
}

PeerProcess::~PeerProcess() {
  Kill();
  // In a sanitizer build the peer's own faults show only in its log.
  std::string log = Log();
  EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
  EXPECT_EQ(log.find("runtime error:"), std::string::npos) << log;
}

void PeerProcess::Kill() {
  child_.Signal(SIGKILL);
  child_.WaitExit(kPatience);
}

// Gives -1 when WaitExit yields no code within the patience.
int PeerProcess::WaitForExit() { return child_.WaitExit(kPatience).value_or(-1); }

bool PeerProcess::WaitForLog(std::string_view text) const {
  return test::WaitUntil([&] { return Log().find(text) != std::string::npos; }, kPatience);
}

std::unique_ptr<PeerProcess> ChannelTest::StartPeer(const std::string& caption) {
  return StartPeer(PeerOptions{caption, "", false});
}

std::unique_ptr<PeerProcess> ChannelTest::StartPeer(const PeerOptions& options) {
  return std::make_unique<PeerProcess>(options, temp_.Path());
}

}  // namespace zv::platform::testing
