#pragma once

#include <string>

namespace zv::test {

// The text with every digit shown as 9: compared with a shape such as
// "9999-99-99" it checks a text whose numbers vary from run to run.
std::string DigitShape(std::string text);

// A line of a step's elapsed time ("    12 ms") with the number shown as
// "<n>"; any other line as it is.
std::string MaskedElapsedLine(std::string line);

}  // namespace zv::test
