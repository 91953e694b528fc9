/*
 * Tests how the channel directory is chosen and guarded. ZEVAZAV_RUNTIME_DIR wins over
 * XDG_RUNTIME_DIR, which gets a zevazav subdirectory, and either one is created with mode 0700. A
 * directory open to others, a file, a symbolic link, a path with a missing parent or a directory
 * of another user makes RuntimeDirectory throw Error. After that, windows cannot be made, found or
 * sent to.
 */
#include "platform/channel_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/control_channel.h"
#include "platform/error.h"
#include "platform/event_loop.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace zv::platform {
namespace {

namespace fs = std::filesystem;

// Runs with ZEVAZAV_RUNTIME_DIR and XDG_RUNTIME_DIR as each test sets them,
// both unset at the start and given back at the end.
class RuntimeDirectoryTest : public ::testing::Test {
 protected:
  static mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    // lstat makes a symbolic link report its own mode, not its target's. The mask keeps the
    // permission and special bits. If lstat fails, the zeroed struct gives 0.
    return info.st_mode & 07777;
  }

  test::ScopedEnv xdg_{"XDG_RUNTIME_DIR", std::nullopt};
  test::ScopedEnv own_{"ZEVAZAV_RUNTIME_DIR", std::nullopt};
  test::TempDir temp_;
};

TEST_F(RuntimeDirectoryTest, OwnSettingIsCreatedPrivate) {
  auto dir = temp_.Path() / "own";
  ::setenv("ZEVAZAV_RUNTIME_DIR", dir.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", temp_.Path().c_str(), 1);
  // With both variables set, the own setting is used as given, with no subdirectory added.
  EXPECT_EQ(RuntimeDirectory(), dir.string());
  EXPECT_EQ(ModeOf(dir), 0700U);
}

TEST_F(RuntimeDirectoryTest, XdgRuntimeDirGetsASubdirectory) {
  ::setenv("XDG_RUNTIME_DIR", temp_.Path().c_str(), 1);
  EXPECT_EQ(RuntimeDirectory(), (temp_.Path() / "zevazav").string());
  EXPECT_EQ(ModeOf(temp_.Path() / "zevazav"), 0700U);
}

// create_directory leaves an existing directory as it is, and chmod then sets the mode either way.
fs::path PrivateDirectory(const fs::path& dir, mode_t mode = 0700) {
  fs::create_directory(dir);
  ::chmod(dir.c_str(), mode);
  return dir;
}

TEST_F(RuntimeDirectoryTest, UnsafeDirectoriesAreRefused) {
  struct Case {
    const char* name;
    // Makes the setting inside `base`; returns it.
    fs::path (*prepare)(const fs::path& base);
  };
  const Case cases[] = {
      {"open to the group", [](const fs::path& base) { return PrivateDirectory(base / "group", 0750); }},
      {"open to everybody", [](const fs::path& base) { return PrivateDirectory(base / "all", 0777); }},
      {"a file",
       [](const fs::path& base) {
         std::ofstream(base / "file").put('x');
         return base / "file";
       }},
      {"a symbolic link",
       [](const fs::path& base) {
         // The link points at a 0700 directory, so only the link itself can be what is refused.
         fs::create_directory_symlink(PrivateDirectory(base / "target"), base / "link");
         return base / "link";
       }},
      {"with a missing parent", [](const fs::path& base) { return base / "missing" / "child"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = c.prepare(temp_.Path());
    ::setenv("ZEVAZAV_RUNTIME_DIR", dir.c_str(), 1);
    EXPECT_THROW(RuntimeDirectory(), Error);
    EventLoop loop;
    // Making a window needs the directory too, so it throws as well. FindWindow and SendMessage
    // report the failure as 0 instead.
    EXPECT_THROW(Window(loop, "w"), Error);
    EXPECT_EQ(FindWindow("w"), 0);
    EXPECT_EQ(SendMessage(12345, 1, 0, 0), 0);
  }
}

TEST_F(RuntimeDirectoryTest, DirectoryOfAnotherUserIsRefused) {
  // Handing the directory to another owner with chown needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  auto dir = temp_.Path() / "theirs";
  fs::create_directory(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  ::setenv("ZEVAZAV_RUNTIME_DIR", dir.c_str(), 1);
  EXPECT_THROW(RuntimeDirectory(), Error);
}

TEST_F(RuntimeDirectoryTest, HandlesAreUniqueAndPositive) {
  WindowHandle first = NewWindowHandle();
  WindowHandle second = NewWindowHandle();
  EXPECT_GT(first, 0);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace zv::platform
