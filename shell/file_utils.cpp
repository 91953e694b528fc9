#include "shell/file_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/system.h"

namespace zv {
namespace {

// When a path's attributes cannot be read for a reason other than its absence
// (a directory we may list but not search, for instance), its entry in the
// listing of its directory decides.
bool ListedAsNonDirectory(const std::string& path) {
  const std::filesystem::path p(path);
  const auto parent = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  const auto name = p.filename().string();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(parent.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    if (name != entry->d_name) continue;
    return entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN;
  }
  return false;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Run logs say what a run did: no other user may change them. A new file is
// made without write access for group and others, a file of ours loses that
// access, and a file of another user or a symbolic link (which could point
// anywhere) is not written at all.
std::FILE* OpenOwnFile(const std::string& path, bool rewrite) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (rewrite ? 0 : O_APPEND), 0644);
  if (fd < 0) return nullptr;
  struct stat st {};
  const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  if (!own || ((st.st_mode & 022) != 0 && ::fchmod(fd, st.st_mode & 0755) != 0) ||
      (rewrite && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, rewrite ? "wb" : "ab");
  if (!file) ::close(fd);
  return file;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return false;
  return ListedAsNonDirectory(path);
}

bool DebugMarkerPresent() {
  const auto directory = std::filesystem::path(platform::ProgramPath()).parent_path();
  return IsRegularFile((directory / "debug.txt").string());
}

bool SaveLinesToFile(const std::string& path, std::span<const std::string> lines, bool rewrite) {
  std::unique_ptr<std::FILE, FileCloser> file(OpenOwnFile(path, rewrite));
  if (!file) return false;
  for (const auto& line : lines) {
    if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size()) return false;
    if (std::fwrite("\r\n", 1, 2, file.get()) != 2) return false;
  }
  return std::fclose(file.release()) == 0;
}

bool SaveLineToFile(const std::string& path, const std::string& line, bool rewrite) {
  return SaveLinesToFile(path, std::span<const std::string>(&line, 1), rewrite);
}

std::string BoolText(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace zv
