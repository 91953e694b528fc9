/*
 * Maps source warehouse document types to the CRM's kinds and derives an item's amounts and unit
 * text as the CRM stores them.
 */
#include "stages/warehouse_values.h"

#include <cmath>

#include "platform/text.h"

namespace zv {

int WarehouseDocKind(int type) {
  switch (type) {
    case 5: return 5;
    case 6: return 2;
    case 12: return 0;
    default: return -1;
  }
}

WarehouseItemValues ItemValues(double price, double final_price, double quantity, std::optional<double> vat_rate) {
  WarehouseItemValues values;
  // Price 10, final price 8 and quantity 25 give a net of 200 and a per-unit discount of 2.
  values.net = final_price * quantity;
  values.discount = price - final_price;
  if (vat_rate && *vat_rate > 2) {
    // With rate 23 that net yields 23 × 200 / 100 = 46.
    const double vat = *vat_rate * values.net / 100;
    if (std::isfinite(vat)) values.vat = vat;
  }
  return values;
}

std::string WarehouseUnitText(std::string_view unit) {
  return text::Trim(text::AsciiUpperCase(text::FirstChars(unit, 80)));
}

}  // namespace zv
