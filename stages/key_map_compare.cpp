/*
 * Logs a phase error with its stage number, then terminates the run through the log.
 */
#include "stages/key_map_compare.h"

#include "stages/stage_errors.h"

namespace zv {

void ReportAndStop(StageLog& log, int n, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    log.ReportError(StageExceptionText(n, e));
  }
  log.Terminate();
}

}  // namespace zv
