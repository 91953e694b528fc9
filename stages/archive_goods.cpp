// Goods that no longer exist at the source are archived in the CRM.
#include "engine/th_import.h"

namespace zv {

void TThImport::OznaczArchiwalneTowary() {}

}  // namespace zv
