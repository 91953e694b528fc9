/*
 * Finds the position of each named parameter once, then sets texts cut to their limit by slot.
 */
#include "stages/procedure_params.h"

#include "platform/text.h"

namespace zv {

ProcedureParams::ProcedureParams(fb::StoredProcedure& procedure, std::initializer_list<std::string_view> names)
    : procedure_(procedure) {
  positions_.reserve(names.size());
  // Positions are kept in the order of the names, so slot i is the i-th name.
  for (std::string_view name : names) positions_.push_back(procedure.Param(name).Position());
}

void ProcedureParams::SetText(std::size_t slot, std::string_view value, std::size_t max_chars) const {
  (*this)[slot].SetString(text::FirstChars(value, max_chars));
}

}  // namespace zv
