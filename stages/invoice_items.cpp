// Sales document items.
#include "engine/th_import.h"

namespace zv {

void TThImport::ImportInvoiceItems() {}

}  // namespace zv
