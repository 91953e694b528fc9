/*
 * Hands stage benchmarks a StageCall after starting the Firebird server script once per process,
 * and turns a stage's stop or error text into a skipped benchmark.
 */
#include "bench/stage_bench.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "platform/control_messages.h"

namespace zv::bench {

std::unique_ptr<test::StageCall> FreshStageCall(const TOpcjeGImp& options) {
  // The static's initializer runs once, so the script runs only on the first call, and a failed
  // start makes every later call throw as well.
  static const bool started = [] {
    const std::string start = fmt::format("'{}/scripts/firebird-server' start", ZV_SOURCE_DIR);
    return std::system(start.c_str()) == 0;
  }();
  if (!started) throw std::runtime_error("scripts/firebird-server start failed");
  return std::make_unique<test::StageCall>(options);
}

bool StageRanThrough(benchmark::State& state, test::StageCall& call) {
  const auto errors = call.Texts(msg::kErrorText);
  // A stage counts as run through only if its thread did not terminate and no error text was
  // heard.
  if (!call.Thread().Terminated() && errors.empty()) return true;
  state.SkipWithError(errors.empty() ? "the phase stopped" : errors.front().c_str());
  return false;
}

}  // namespace zv::bench
