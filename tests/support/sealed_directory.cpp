/*
 * Seals a directory for the object's lifetime in one of two ways, chosen by the effective user: by
 * taking away write rights, or, as root, by setting the immutable attribute. The destructor undoes
 * only a seal that succeeded.
 */
#include "tests/support/sealed_directory.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zv::test {

namespace fs = std::filesystem;

SealedDirectory::SealedDirectory(const fs::path& dir) : dir_(dir) {
  if (geteuid() != 0) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    sealed_ = true;
    return;
  }
  sealed_ = SetImmutable(true);
}

SealedDirectory::~SealedDirectory() {
  if (!sealed_) return;
  if (geteuid() == 0) {
    SetImmutable(false);
  } else {
    fs::permissions(dir_, fs::perms::owner_all);
  }
}

// The flags are read first so that other attributes survive. A failed read skips the write and
// reports false.
bool SealedDirectory::SetImmutable(bool on) {
  const int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

}  // namespace zv::test
