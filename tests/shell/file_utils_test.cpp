/*
 * Checks the file helpers the shell uses. Line saving must end every line with CR LF, append or
 * rewrite on request, and answer false on any failure without creating paths. The owner-only tests
 * run in both append and rewrite mode through a bool parameter, and cover a forced umask, open
 * permissions, symbolic links and files of other users. The type check covers files, directories,
 * missing paths and a folder that can be listed but not searched; BoolText gives its two words.
 */
#include "shell/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class SaveLinesTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // Paths inside the test's own temporary directory.
  std::string File(const char* name) const { return (dir_.Path() / name).string(); }
};

TEST_F(SaveLinesTest, EachLineEndsInCrLf) {
  const std::vector<std::string> lines = {"pierwsza", "", "zażółć gęślą jaźń"};
  ASSERT_TRUE(SaveLinesToFile(File("a.log"), lines, true));
  // Every line gets CR LF, including the empty one and the last one, and the UTF-8 bytes come out
  // unchanged.
  EXPECT_EQ(test::ReadFile(File("a.log")), "pierwsza\r\n\r\nzażółć gęślą jaźń\r\n");
}

TEST_F(SaveLinesTest, AppendsUnlessRewriting) {
  ASSERT_TRUE(SaveLineToFile(File("a.log"), "one", true));
  ASSERT_TRUE(SaveLineToFile(File("a.log"), "two", false));
  EXPECT_EQ(test::ReadFile(File("a.log")), "one\r\ntwo\r\n");
  // true truncates the file, so only "three" is left.
  ASSERT_TRUE(SaveLineToFile(File("a.log"), "three", true));
  EXPECT_EQ(test::ReadFile(File("a.log")), "three\r\n");
}

TEST_F(SaveLinesTest, AppendingCreatesAMissingFile) {
  ASSERT_TRUE(SaveLineToFile(File("new.log"), "x", false));
  EXPECT_EQ(test::ReadFile(File("new.log")), "x\r\n");
}

TEST_F(SaveLinesTest, NoLinesLeavesAnEmptyFile) {
  ASSERT_TRUE(SaveLinesToFile(File("empty.log"), {}, true));
  EXPECT_TRUE(fs::exists(File("empty.log")));
  EXPECT_EQ(fs::file_size(File("empty.log")), 0u);
}

TEST_F(SaveLinesTest, MissingDirectoryGivesFalseAndNoFile) {
  const auto path = dir_.Path() / "missing" / "a.log";
  // Neither mode creates the missing directory; both answer false.
  EXPECT_FALSE(SaveLineToFile(path.string(), "x", true));
  EXPECT_FALSE(SaveLineToFile(path.string(), "x", false));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(dir_.Path() / "missing"));
}

TEST_F(SaveLinesTest, DirectoryInsteadOfFileGivesFalse) {
  fs::create_directory(dir_.Path() / "sub");
  EXPECT_FALSE(SaveLineToFile((dir_.Path() / "sub").string(), "x", true));
}

TEST_F(SaveLinesTest, FullDeviceGivesFalse) {
  // /dev/full accepts the open but fails every write, so this checks that a failed write, not just
  // a failed open, gives false.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_FALSE(SaveLineToFile("/dev/full", "x", false));
}

// Run logs and the debug trace go through SaveLinesToFile: whatever the
// process's umask, and whatever waits at the path, no other user may change
// what it wrote.
class OwnFileTest : public SaveLinesTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Rewrite() const { return GetParam(); }
  static fs::perms Mode(const std::string& path) { return fs::symlink_status(path).permissions(); }
  // Group and others write bits together; a saved file must have neither.
  static constexpr fs::perms kOthersWrite = fs::perms::group_write | fs::perms::others_write;
};

TEST_P(OwnFileTest, NewFileIsNotWritableByOthersWhateverTheUmask) {
  // With umask 0 nothing masks the mode the function asks for. The old mask is restored before any
  // assertion, so a failure cannot leave it changed for later tests.
  const mode_t old_mask = ::umask(0);
  const bool saved = SaveLineToFile(File("a.log"), "x", Rewrite());
  ::umask(old_mask);
  ASSERT_TRUE(saved);
  EXPECT_EQ(Mode(File("a.log")) & kOthersWrite, fs::perms::none);
  EXPECT_EQ(Mode(File("a.log")) & fs::perms::owner_write, fs::perms::owner_write);
}

TEST_P(OwnFileTest, OwnFileOpenToOthersLosesThatAccess) {
  test::WriteFile(File("a.log"), "old\r\n");
  // perms::all opens the file to everyone beforehand; saving must take group and others write away
  // while keeping or replacing the content.
  fs::permissions(File("a.log"), fs::perms::all);
  ASSERT_TRUE(SaveLineToFile(File("a.log"), "new", Rewrite()));
  EXPECT_EQ(Mode(File("a.log")) & kOthersWrite, fs::perms::none);
  EXPECT_EQ(test::ReadFile(File("a.log")), Rewrite() ? "new\r\n" : "old\r\nnew\r\n");
}

TEST_P(OwnFileTest, SymbolicLinkIsNotFollowed) {
  test::WriteFile(File("elsewhere.txt"), "keep\n");
  fs::create_symlink(File("elsewhere.txt"), File("a.log"));
  // A link standing where the file should be makes the save fail, and the file it points to stays
  // "keep\n".
  EXPECT_FALSE(SaveLineToFile(File("a.log"), "x", Rewrite()));
  EXPECT_EQ(test::ReadFile(File("elsewhere.txt")), "keep\n");
}

TEST_P(OwnFileTest, FileOfAnotherUserIsNotWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  test::WriteFile(File("a.log"), "theirs\n");
  // Only root may give the file to a uid and gid other than its own.
  ASSERT_EQ(::chown(File("a.log").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(SaveLineToFile(File("a.log"), "x", Rewrite()));
  EXPECT_EQ(test::ReadFile(File("a.log")), "theirs\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, OwnFileTest, ::testing::Bool(),
                         [](const auto& test_case) { return test_case.param ? "Rewrite" : "Append"; });

class IsRegularFileTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

TEST_F(IsRegularFileTest, FilesDirectoriesAndMissingPaths) {
  test::WriteFile(dir_.Path() / "f.txt", "");
  fs::create_directory(dir_.Path() / "d");
  EXPECT_TRUE(IsRegularFile((dir_.Path() / "f.txt").string()));
  EXPECT_FALSE(IsRegularFile((dir_.Path() / "d").string()));
  EXPECT_FALSE(IsRegularFile((dir_.Path() / "missing.txt").string()));
  // A path that continues below a regular file is not a file.
  EXPECT_FALSE(IsRegularFile((dir_.Path() / "f.txt" / "below").string()));
  EXPECT_FALSE(IsRegularFile(""));
}

// A folder we may list but not enter: the file's attributes cannot be read,
// its entry in the listing still tells it is a file.
TEST_F(IsRegularFileTest, ListedButNotSearchableFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every attribute";
  const auto folder = dir_.Path() / "locked";
  fs::create_directory(folder);
  test::WriteFile(folder / "f.txt", "");
  fs::create_directory(folder / "d");
  // Only read permission is left on the folder. Its entries can be listed, but without the search
  // bit their attributes cannot be read, yet "d" is still told apart from "f.txt" and a missing
  // name still gives false.
  fs::permissions(folder, fs::perms::owner_read);
  EXPECT_TRUE(IsRegularFile((folder / "f.txt").string()));
  EXPECT_FALSE(IsRegularFile((folder / "d").string()));
  EXPECT_FALSE(IsRegularFile((folder / "missing.txt").string()));
}

TEST(BoolTextTest, Words) {
  EXPECT_EQ(BoolText(true), "TRUE");
  EXPECT_EQ(BoolText(false), "FALSE");
}

}  // namespace
}  // namespace zv
