// The control window's operation on the source database.
#include "shell/control_operations.h"

#include "source/dm_import_fppcs.h"

namespace zv {

void ConnectFPPCS(const TOpcjeGImp& opcje) { DMImportFPPCS().ConnectFPPCS(opcje); }

}  // namespace zv
