#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How a contractor's source texts become the values the CRM keeps apart.
namespace zv {

// An address line taken apart: "ul. Długa 5/3" is street "Długa", house "5",
// flat "3".
struct StreetAddress {
  std::string street;
  std::string house;
  std::string flat;
};

// The street, house number and flat number of one address text. A leading
// "ul.", "ul", "al." or "al" (lower case only) goes; the text after the first
// "/" (not at the start) is the flat; the last word is the house number when
// it holds a digit. An address with no space left after that is kept whole as
// the street, with no house number.
StreetAddress SplitAddress(std::string_view address);

// The CRM's price group of a source price-group text: "I" 1, "II" 2, "III" 3
// in any letter case, anything else 0.
std::int32_t PriceGroup(std::string_view source_group);

}  // namespace zv
