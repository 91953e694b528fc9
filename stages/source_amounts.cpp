/*
 * Rounds a source money field to four decimal places, for example 1.23456 to 1.2346.
 */
#include "stages/source_amounts.h"

#include <cmath>

#include "source/source_query.h"

namespace zv {

double CurrencyValue(const SourceField& field) { return std::nearbyint(field.AsFloat() * 10000.0) / 10000.0; }

}  // namespace zv
