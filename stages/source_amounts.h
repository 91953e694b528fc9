#pragma once

namespace zv {

class SourceField;

// An amount the source keeps as money: read as a fixed-point value of four
// decimal places, handed on as a floating-point number.
double CurrencyValue(const SourceField& field);

}  // namespace zv
