#pragma once

#include <optional>
#include <string>

namespace zv::test {

// Sets (or, with no value, unsets) an environment variable for one test and
// gives it back its former value at the end, whatever the test set meanwhile.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace zv::test
