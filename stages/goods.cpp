// The goods of the source.
#include "engine/th_import.h"

namespace zv {

void TThImport::ImportGoods() {}

}  // namespace zv
