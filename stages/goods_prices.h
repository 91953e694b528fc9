#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the goods stage derives from a source product's prices and VAT rate.
namespace zv {

// The net price of a gross price at a VAT rate in percent, to the grosz: 123
// at 23 gives 100. None when the rate leaves no divisor (-100) or the result
// is out of range; the stage then keeps the gross price.
std::optional<double> NetPrice(double gross, double vat_percent);

// The CRM's VAT text from the source's rate as text: a whole number gets "%"
// ("23" gives "23%"); anything else ("zw", "7,5", "") stays as it is.
std::string VatText(std::string_view rate);

}  // namespace zv
