#pragma once

#include <chrono>
#include <functional>

namespace zv::test {

// Polls `condition` until it holds or `limit` has passed; whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace zv::test
