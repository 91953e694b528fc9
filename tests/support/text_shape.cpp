#include "tests/support/text_shape.h"

namespace zv::test {

std::string DigitShape(std::string text) {
  for (char& c : text)
    if (c >= '0' && c <= '9') c = '9';
  return text;
}

}  // namespace zv::test
