/*
 * Table-driven checks of DocumentNumberKey. Each case gives a number, series and year and the
 * expected key, joined as number/year/series, with each piece trimmed and the series upper-cased,
 * Polish letters included. The stream operator lets gtest show a failing case's inputs.
 */
#include "stages/document_number.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zv {
namespace {

struct NumberCase {
  const char* number;
  const char* series;
  const char* year;
  const char* key;
};

std::ostream& operator<<(std::ostream& os, const NumberCase& c) {
  return os << "number '" << c.number << "' series '" << c.series << "' year '" << c.year << "'";
}

class DocumentNumberKeyTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(DocumentNumberKeyTest, NumberYearSeriesTrimmedAndUpperCased) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(DocumentNumberKey(c.number, c.series, c.year), c.key);
}

// Empty pieces still keep both slashes ("//"), and a slash or an inner blank in the series stays
// as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentNumberKeyTest,
    ::testing::Values(NumberCase{"15", "a", "2008", "15/2008/A"},
                      NumberCase{" 15 ", "  fv ", " 2008  ", "15/2008/FV"},  // each piece trimmed
                      NumberCase{"7", "żółć", "2024", "7/2024/ŻÓŁĆ"},        // Polish letters upper-cased
                      NumberCase{"7", "Ab/c", "2024", "7/2024/AB/C"},        // a slash of the series stays
                      NumberCase{"7", "", "2024", "7/2024/"},                // no series
                      NumberCase{"", "", "", "//"},
                      NumberCase{"0", "x y", "1999", "0/1999/X Y"}));  // inner blanks stay

}  // namespace
}  // namespace zv
