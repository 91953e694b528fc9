// The control window's operations on the import lock and the connection.
#include "shell/control_operations.h"

#include "target/data_module.h"

namespace zv {

bool ZalozBlokade(int object_kind, int object_key, int session, int& lock_key) {
  return DM().ZalozBlokade(object_kind, object_key, session, lock_key);
}

void UsunBlokade(int lock_key) {
  if (DMExists()) DM().UsunBlokade(lock_key);
}

void CloseTargetConnection() {
  if (DMExists()) DM().CloseBazaDanych();
}

}  // namespace zv
