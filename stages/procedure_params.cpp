#include "stages/procedure_params.h"

namespace zv {

ProcedureParams::ProcedureParams(fb::StoredProcedure& procedure, std::initializer_list<std::string_view> names)
    : procedure_(procedure) {
  positions_.reserve(names.size());
  for (std::string_view name : names) positions_.push_back(procedure.Param(name).Position());
}

}  // namespace zv
