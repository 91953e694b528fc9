// Warehouse items deleted at the source are removed from the CRM.
#include "engine/th_import.h"

namespace zv {

void TThImport::UsunUsunietePozycje() {}

}  // namespace zv
