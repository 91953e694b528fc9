#pragma once

#include <string>

#include "tools/fppcs-dataset/random_source.h"

// Texts as people type them into a Polish ERP: names, addresses, tax numbers
// and phone numbers, in the forms and with the slips found in real data.
namespace zv::dataset {

struct PersonName {
  std::string first;
  std::string surname;
  std::string Full() const { return first + " " + surname; }
};

PersonName RandomPerson(RandomSource& random);

// The two name lines of a contractor: a firm with its owner or legal form, or a
// private person; now and then the first line holds a line break.
struct ContractorNames {
  std::string line1;
  std::string line2;
};
ContractorNames RandomContractorNames(RandomSource& random, const PersonName& owner);

// "ul. Piłsudskiego 12/4", "al. 3 Maja 5", "os. Łąkowa 7 m. 12", "Długa 3A", or empty.
std::string RandomStreetAddress(RandomSource& random);
// "lok. 5" and the like, mostly empty.
std::string RandomSecondAddressLine(RandomSource& random);
// "dd-ddd" with the city's first digit; sometimes empty.
std::string RandomPostalCode(RandomSource& random, std::string_view prefix);
// A tax number with a valid check digit, in one of the usual spellings.
std::string RandomNip(RandomSource& random);
std::string RandomPhone(RandomSource& random);

}  // namespace zv::dataset
