#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "target/stored_procedure.h"

namespace zv {

// The parameters a writer sets on one procedure, found by name once and then
// reached by position: a writer sets tens of parameters per source row, and a
// search by name for each would be paid on every row.
//
//   enum Param : std::size_t { AIDSYSTEM, AKOD, OAKCJA };
//   ProcedureParams params(DM().IBSPTW(), {"AIDSYSTEM", "AKOD", "OAKCJA"});
//   params[AIDSYSTEM].SetInteger(7);
//
// Preparing the procedure is part of the construction; an unknown name raises.
// The positions hold as long as the component calls the same procedure.
class ProcedureParams {
 public:
  ProcedureParams(fb::StoredProcedure& procedure, std::initializer_list<std::string_view> names);

  fb::StoredProcedure& Procedure() const noexcept { return procedure_; }
  fb::ParamRef operator[](std::size_t slot) const { return procedure_.Param(positions_.at(slot)); }
  // An output of a call sent in a pack, from that call's outputs (in the
  // component's order, which puts the outputs first).
  const fb::Value& Answer(const std::vector<fb::Value>& outputs, std::size_t slot) const {
    return outputs.at(positions_.at(slot));
  }
  // A text cut to the first `max_chars` characters, the most the input takes.
  void SetText(std::size_t slot, std::string_view value, std::size_t max_chars) const;

 private:
  fb::StoredProcedure& procedure_;
  std::vector<std::size_t> positions_;
};

}  // namespace zv
