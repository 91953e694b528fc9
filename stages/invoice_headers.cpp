// Sales document headers.
#include "engine/th_import.h"

namespace zv {

void TThImport::ImportInvoiceHeaders() {}

}  // namespace zv
