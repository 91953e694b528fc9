/*
 * Draws contractors' free-text fields from the word lists: person and firm names, address lines,
 * postal codes, tax numbers and phones. Most functions roll 1..100 once and walk cumulative
 * thresholds, so the gap between two thresholds is that form's share in percent. Draws come from
 * the caller's RandomSource in a fixed order, including words drawn before the roll that some
 * branches never use. Moving one draw changes every later value for the same seed.
 */
#include "tools/fppcs-dataset/fake_texts.h"

#include <array>

#include <fmt/format.h>

#include "platform/text.h"
#include "tools/fppcs-dataset/polish_words.h"

namespace zv::dataset {
namespace {

// Yields "12", "7A" or "12/4". The letter (10%) is added before the flat number (30%), so "12A/4"
// also occurs.
std::string HouseNumber(RandomSource& random) {
  std::string number = std::to_string(random.Int(1, 250));
  static constexpr std::array<std::string_view, 3> kLetters = {"A", "B", "c"};
  if (random.Chance(0.1)) number += random.Pick<std::string_view>(kLetters);
  if (random.Chance(0.3)) number += "/" + std::to_string(random.Int(1, 120));
  return number;
}

}  // namespace

// The surname is drawn before the sex and always comes from the male list. For a woman,
// FemaleSurname turns Kowalski into Kowalska, and the result is copied out before storage goes
// away.
PersonName RandomPerson(RandomSource& random) {
  const std::string_view surname = random.Pick(words::SurnamesMale());
  if (random.Chance(0.5)) return {std::string(random.Pick(words::FirstNamesMale())), std::string(surname)};
  std::string storage;
  const std::string_view female = words::FemaleSurname(surname, storage);
  return {std::string(random.Pick(words::FirstNamesFemale())), std::string(female)};
}

ContractorNames RandomContractorNames(RandomSource& random, const PersonName& owner) {
  const std::string form(random.Pick(words::CompanyForms()));
  const std::string trade(random.Pick(words::CompanyTrades()));
  const int kind = random.Int(1, 100);
  if (kind <= 40) return {form + " " + trade, owner.Full()};
  if (kind <= 75) {
    const std::string legal(random.Pick(words::LegalForms()));
    return {"Centrum " + trade + " " + text::UpperCase(owner.surname), legal};
  }
  if (kind <= 97) return {owner.Full(), ""};
  return {form + "\r\n" + trade, owner.Full()};
}

std::string RandomStreetAddress(RandomSource& random) {
  const std::string street(random.Pick(words::Streets()));
  // The street is drawn before the roll, so the house-number-only and empty branches still consume
  // it.
  const int kind = random.Int(1, 100);
  if (kind <= 58) return "ul. " + street + " " + HouseNumber(random);
  if (kind <= 68) return "ul." + street + " " + HouseNumber(random);
  if (kind <= 75) return "al. " + street + " " + HouseNumber(random);
  if (kind <= 84) return street + " " + HouseNumber(random);
  if (kind <= 89)
    return "os. " + street + " " + std::to_string(random.Int(1, 40)) + " m. " + std::to_string(random.Int(1, 90));
  if (kind <= 94) return std::to_string(random.Int(1, 120));  // a village: the house number only
  return "";
}

std::string RandomSecondAddressLine(RandomSource& random) {
  const int kind = random.Int(1, 100);
  if (kind <= 85) return "";
  if (kind <= 93) return "lok. " + std::to_string(random.Int(1, 30));
  if (kind <= 97) return "II piętro";
  return "skr. poczt. " + std::to_string(random.Int(1, 99));
}

std::string RandomPostalCode(RandomSource& random, std::string_view prefix) {
  if (random.Chance(0.03)) return "";
  // Prefix "3" with draws 1 and 45 gives "31-045"; {:03} pads the last part to three digits.
  return fmt::format("{}{}-{:03}", prefix, random.Int(0, 9), random.Int(0, 999));
}

std::string RandomNip(RandomSource& random) {
  static constexpr std::array<int, 9> kWeights = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  std::array<int, 10> digits{};
  // A weighted sum of 10 mod 11 has no single check digit, so all nine digits are redrawn. For
  // example, 1..9 sums to 230, which is 10 mod 11, while 1 followed by eight zeros sums to 6 and
  // gives "1000000006". The first digit is never zero.
  for (;;) {
    int sum = 0;
    for (std::size_t i = 0; i < 9; ++i) {
      digits[i] = i == 0 ? random.Int(1, 9) : random.Int(0, 9);
      sum += digits[i] * kWeights[i];
    }
    if (sum % 11 != 10) {
      digits[9] = sum % 11;
      break;
    }
  }
  std::string plain;
  for (int d : digits) plain += static_cast<char>('0' + d);
  const int kind = random.Int(1, 100);
  // That number comes out as "100-000-00-06" (50%), plain (30%), "100-00-00-006" (8%),
  // "PL1000000006" (7%), or with a leading apostrophe (5%).
  if (kind <= 50)
    return plain.substr(0, 3) + "-" + plain.substr(3, 3) + "-" + plain.substr(6, 2) + "-" + plain.substr(8);
  if (kind <= 80) return plain;
  if (kind <= 88)
    return plain.substr(0, 3) + "-" + plain.substr(3, 2) + "-" + plain.substr(5, 2) + "-" + plain.substr(7);
  if (kind <= 95) return "PL" + plain;
  return "'" + plain;  // pasted from a spreadsheet
}

std::string RandomPhone(RandomSource& random) {
  const int kind = random.Int(1, 100);
  if (kind <= 35)
    return fmt::format("({:02}) {:03}-{:02}-{:02}", random.Int(12, 95), random.Int(100, 999), random.Int(0, 99),
                       random.Int(0, 99));
  if (kind <= 65)
    return fmt::format("+48 {} {:03} {:03}", random.Int(500, 799), random.Int(0, 999), random.Int(0, 999));
  if (kind <= 85) return fmt::format("{}{:06}", random.Int(500, 799), random.Int(0, 999999));
  return "";
}

}  // namespace zv::dataset
