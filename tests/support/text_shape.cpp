/*
 * Normalises test output: DigitShape turns every digit into 9, and MaskedElapsedLine puts "<n>"
 * for the number in a line such as "    12 ms".
 */
#include "tests/support/text_shape.h"

namespace zv::test {

std::string DigitShape(std::string text) {
  for (char& c : text)
    if (c >= '0' && c <= '9') c = '9';
  return text;
}

std::string MaskedElapsedLine(std::string line) {
  const std::size_t digits = line.find_first_not_of(' ');
  const std::size_t unit = line.find_first_not_of("0123456789", digits);
  // Here unit == digits means no digit follows the spaces, and npos means the line ends in digits;
  // "12 s" gives unit 2, but " s" is not " ms", so the line is returned unchanged.
  if (digits == std::string::npos || unit == digits || unit == std::string::npos ||
      line.compare(unit, std::string::npos, " ms") != 0)
    return line;
  return line.replace(digits, unit - digits, "<n>");
}

}  // namespace zv::test
