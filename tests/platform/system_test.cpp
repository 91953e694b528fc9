/*
 * Checks the process helpers: a wrapping millisecond tick counter, the program path and working
 * directory, and RunHidden, which starts a shell command and returns at once. The command must run
 * detached, with /dev/null as its input and error output. None of this process's descriptors may
 * be left open in it.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace zv::platform {
namespace {

namespace fs = std::filesystem;

// Polls every 10 ms, up to 3000 times (about 30 s), until the file exists and is not empty.
bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 3000; ++i) {
    if (fs::exists(path) && !test::ReadFile(path).empty()) return true;
    SleepMs(10);
  }
  return false;
}

TEST(SystemTest, TickCountMovesOnWithTime) {
  std::uint32_t before = TickCount();
  SleepMs(20);
  std::uint32_t elapsed = TickCount() - before;  // unsigned: right across a wrap too
  EXPECT_GE(elapsed, 20U);
}

TEST(SystemTest, ProgramPathAndWorkingDirectory) {
  // The test binary is expected to be named platform_tests.
  EXPECT_EQ(fs::path(ProgramPath()).filename(), "platform_tests");
  EXPECT_TRUE(fs::path(ProgramPath()).is_absolute());
  EXPECT_EQ(WorkingDirectory(), fs::current_path().string());
}

TEST(SystemTest, RunHiddenDoesNotWaitAndLeavesNoChild) {
  test::TempDir temp;
  auto gate = temp.Path() / "gate";
  auto out = temp.Path() / "out";
  // The command can finish only after RunHidden has returned and we open the gate.
  std::string command = "for i in $(seq 3000); do [ -e '" + gate.string() + "' ] && break; sleep 0.01; done; " +
                        "[ -e '" + gate.string() + "' ] && echo started > '" + out.string() + "'";
  // RunHidden returns true before the gate exists, which shows it did not wait for the command.
  ASSERT_TRUE(RunHidden(command));
  std::ofstream(gate).put('x');
  EXPECT_TRUE(WaitForFile(out));
  EXPECT_EQ(test::ReadFile(out), "started\n");
  // waitpid(-1, ..., WNOHANG) returning -1 with ECHILD means this process has no children at all,
  // not merely none that have finished.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child of ours is left to reap";
  EXPECT_EQ(errno, ECHILD);
}

TEST(SystemTest, RunHiddenCommandHasNoInputOutputOrOurFiles) {
  test::TempDir temp;
  auto out = temp.Path() / "out";
  int inherited = ::open("/dev/null", O_RDONLY);  // without close-on-exec, as a careless library would
  ASSERT_GE(inherited, 0);
  // The shell expands $$ to its own process id, so the path names a descriptor in the command's
  // own table.
  std::string fd_path = "/proc/$$/fd/" + std::to_string(inherited);
  // Output goes to a .tmp file that is then moved into place, so WaitForFile never reads a
  // half-written result.
  std::string command = "{ readlink /proc/$$/fd/0; readlink /proc/$$/fd/2; [ -e " + fd_path +
                        " ] && echo inherited || echo closed; } > '" + out.string() + ".tmp' && mv '" + out.string() +
                        ".tmp' '" + out.string() + "'";
  // The descriptor stays open in this process until RunHidden has returned, so it exists while the
  // command is being started.
  ASSERT_TRUE(RunHidden(command));
  ::close(inherited);
  ASSERT_TRUE(WaitForFile(out));
  // Input and error output point at /dev/null, and the descriptor opened here is not open in the
  // command.
  EXPECT_EQ(test::ReadFile(out), "/dev/null\n/dev/null\nclosed\n");
}

}  // namespace
}  // namespace zv::platform
