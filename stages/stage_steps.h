#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/run_log_lines.h"
#include "engine/stage_context.h"

namespace zv {

// A timed step of a stage: its label as a status line, the work, then
// "  " + the milliseconds it took + " ms".
template <class Work>
void TimedStep(StageLog& log, const std::string& label, Work&& work) {
  log.AddLog(label);
  const std::uint32_t start = platform::TickCount();
  std::forward<Work>(work)();
  log.AddLog("  " + ElapsedText(start));
}

}  // namespace zv
