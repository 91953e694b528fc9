#pragma once

#include <optional>
#include <string>
#include <string_view>

// Values of warehouse documents as the CRM takes them from the source's.
namespace zv {

// The CRM's kind of a source warehouse document type: 5 (external receipt)
// gives 5, 6 (external issue) 2, 12 (transfer) 0, any other type -1.
int WarehouseDocKind(int type);

// The amounts of one warehouse item.
struct WarehouseItemValues {
  double net = 0;       // price after discount × quantity
  double discount = 0;  // per unit: list price − price after discount
  double vat = 0;       // rate % of the net value
};

// From the list price (E_CENAT), the price after discount (E_CENAF), the
// quantity (E_ILE) and the VAT rate (E_PODATEK; nothing when its text is no
// number, such as "zw" or "np"). Rates of 2 or less and rates that are no
// number carry no VAT, and neither does a product too large for a number.
WarehouseItemValues ItemValues(double price, double final_price, double quantity, std::optional<double> vat_rate);

// The unit of an item as the CRM keeps it: its first 80 characters, with the
// letters a to z upper-cased (Polish letters stay as they are), trimmed.
std::string WarehouseUnitText(std::string_view unit);

}  // namespace zv
