#pragma once

#include <string_view>

#include "engine/stage_context.h"

namespace zv::stages {

// The goods. An empty code runs the whole phase and returns -1; a code
// imports that one product (unless the run already wrote it) and returns its
// CRM id, or -1 when nothing was found or written. The single-record form
// runs inside other phases on a source query of its own, so the caller's open
// result stays as it is.
int ImportGoods(StageContext& context, std::string_view code);

}  // namespace zv::stages
