#pragma once

#include <filesystem>
#include <string>

namespace zv::test {

// A fresh directory under the system temp directory, removed with everything
// in it at the end, even where a test took its rights away. Others may pass
// through it (mode 0711), so that a process of another user can reach a
// directory of its own inside.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` inside, as text.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace zv::test
