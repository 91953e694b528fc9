// The goods of the source.
#include "stages/goods.h"

#include "engine/th_import.h"
#include "platform/error.h"

namespace zv {

// SCAFFOLDING, replaced by the goods stage before it lands on main.
int stages::ImportGoods(StageContext&, std::string_view) { throw Error("ImportGoods: not built yet"); }

void TThImport::ImportGoods() {}

}  // namespace zv
