#pragma once

#include <string>

namespace zv::test {

// `prefix` followed by a part that no other test uses, in this process or in
// another, running now or left over from an earlier run: for -ID values,
// window captions and file names on a shared server.
std::string UniqueId(const std::string& prefix);

}  // namespace zv::test
