// Warehouse document items.
#include "engine/th_import.h"

namespace zv {

void TThImport::ImportWarehouseItems() {}

}  // namespace zv
