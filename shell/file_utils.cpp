#include "shell/file_utils.h"

#include <dirent.h>
#include <sys/stat.h>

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

}  // namespace

bool IsRegularFile(const std::string& path) {
  if (path.empty()) return false;
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return false;
  return ListedAsNonDirectory(path);
}

bool DebugMarkerPresent() {
  const auto directory = std::filesystem::path(platform::ProgramPath()).parent_path();
  return IsRegularFile((directory / "debug.txt").string());
}

bool SaveLinesToFile(const std::string& path, std::span<const std::string> lines, bool rewrite) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), rewrite ? "wb" : "ab"));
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
