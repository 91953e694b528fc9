#pragma once

#include <span>
#include <string_view>

// The vocabulary of the generated database: Polish names, places and goods,
// with their diacritics (every character exists in code page 1250).
namespace zv::dataset::words {

struct City {
  std::string_view name;
  std::string_view postal_prefix;  // the first two digits of its postal codes
};

struct Product {
  std::string_view name;
  std::string_view unit;
  std::string_view group;  // code of its goods group
  double base_price;       // gross, in PLN
};

struct GoodsGroup {
  std::string_view code;
  std::string_view name;
};

std::span<const std::string_view> FirstNamesMale();
std::span<const std::string_view> FirstNamesFemale();
std::span<const std::string_view> SurnamesMale();   // the female form is derived
std::span<const std::string_view> CompanyForms();   // "Przedsiębiorstwo Handlowo-Usługowe"
std::span<const std::string_view> CompanyTrades();  // "Materiałów Budowlanych"
std::span<const std::string_view> LegalForms();     // "Sp. z o.o."
std::span<const std::string_view> Streets();
std::span<const City> Cities();
std::span<const Product> Products();
std::span<const std::string_view> ProductVariants();  // "ocynkowana", "biała"
std::span<const GoodsGroup> GoodsGroups();
std::span<const std::string_view> Operators();
std::span<const std::string_view> ItemRemarks();
std::span<const std::string_view> DocumentNotes();
std::span<const std::string_view> ServiceDescriptions();  // long texts for item extras

// The female form of a surname: -ski -> -ska, -cki -> -cka, -dzki -> -dzka; others unchanged.
std::string_view FemaleSurname(std::string_view surname, std::string& storage);

}  // namespace zv::dataset::words
