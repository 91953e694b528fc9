#pragma once

#include <exception>
#include <string_view>

#include "engine/stage_context.h"

namespace zv {

// A stage gives up: "Wyjątek(n): ..." of the error (see StageExceptionText)
// to the CRM, and the run asked to stop.
void ReportAndStop(StageLog& log, int n, const std::exception_ptr& error, std::string_view between = {});

}  // namespace zv
