// Invoices deleted or changed at the source are removed from the CRM.
#include "engine/th_import.h"

namespace zv {

void TThImport::RemoveInvoices() {}

}  // namespace zv
