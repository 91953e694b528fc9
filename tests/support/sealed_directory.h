#pragma once

#include <filesystem>

namespace zv::test {

// A directory in which no entry can be made or removed, while a file already
// in it can still be rewritten; undone when the object goes. Root ignores the
// file rights, so it gets the immutable attribute instead.
class SealedDirectory {
 public:
  explicit SealedDirectory(const std::filesystem::path& dir);
  ~SealedDirectory();
  SealedDirectory(const SealedDirectory&) = delete;
  SealedDirectory& operator=(const SealedDirectory&) = delete;

  // False when this file system cannot seal a directory (the test then skips).
  bool Sealed() const { return sealed_; }

 private:
  bool SetImmutable(bool on);

  std::filesystem::path dir_;
  bool sealed_ = false;
};

}  // namespace zv::test
