#pragma once

#include <string_view>

#include "engine/stage_context.h"

namespace zv::stages {

// The contractors with their contact persons. An empty code runs the whole
// phase and returns -1; a code imports that one contractor (unless the run
// already wrote it) and returns its CRM id, or -1 when nothing was found or
// written. The single-record form runs inside other phases on a source query
// of its own, so the caller's open result stays as it is.
int ImportContractors(StageContext& context, std::string_view code);

}  // namespace zv::stages
