// Warehouse document headers.
#include "engine/th_import.h"

namespace zv {

void TThImport::ImportWarehouseHeaders() {}

}  // namespace zv
