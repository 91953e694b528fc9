/*
 * Rethrows a stored exception to read its message, reports the formatted text, then asks the run
 * to stop.
 */
#include "stages/stage_failure.h"

#include "stages/stage_errors.h"

namespace zv {

void ReportAndStop(StageLog& log, int n, const std::exception_ptr& error, std::string_view between) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    log.ReportError(StageExceptionText(n, e, between));
  }
  log.Terminate();
}

}  // namespace zv
