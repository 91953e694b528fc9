#include "tests/support/unique_id.h"

#include <unistd.h>

#include <atomic>
#include <random>

#include <fmt/format.h>

namespace zv::test {

std::string UniqueId(const std::string& prefix) {
  static std::atomic<int> counter{0};
  // Process ids come round again; a database file of a crashed run may still be there.
  static const unsigned salt = std::random_device{}();
  return fmt::format("{}-{}-{:x}-{}", prefix, getpid(), salt, ++counter);
}

}  // namespace zv::test
