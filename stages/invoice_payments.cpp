// Payments of sales documents.
#include "engine/th_import.h"

namespace zv {

void TThImport::ImportInvoicePayments() {}

}  // namespace zv
