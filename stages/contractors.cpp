// Contractors and their contact persons.
#include "stages/contractors.h"

#include "engine/th_import.h"
#include "platform/error.h"

namespace zv {

// SCAFFOLDING, replaced by the contractors stage before it lands on main.
int stages::ImportContractors(StageContext&, std::string_view) { throw Error("ImportContractors: not built yet"); }

void TThImport::ImportContractors() {}

}  // namespace zv
