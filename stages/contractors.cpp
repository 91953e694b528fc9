// Contractors and their contact persons.
#include "engine/th_import.h"

namespace zv {

void TThImport::ImportContractors() {}

}  // namespace zv
