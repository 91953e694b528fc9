/*
 * Holds the fixed vocabulary of the generated database as constexpr arrays of std::string_view and
 * small structs, kept in an unnamed namespace and handed out only through read-only span
 * accessors. Products refer to goods groups by code, and cities carry the postal prefixes used by
 * RandomPostalCode. FemaleSurname derives the female surname forms the lists leave out. Any edit
 * to a list changes its size and positions, so the same seed can then produce a different dataset.
 */
#include "tools/fppcs-dataset/polish_words.h"

#include <array>
#include <string>

namespace zv::dataset::words {
namespace {

using namespace std::string_view_literals;

// Common Polish first names, with Ł, Ś, Ż and other diacritics in leading and inner positions, so
// name columns carry non-ASCII text. Per the header, every character must exist in code page 1250,
// and new entries have to keep that rule.
constexpr std::array kFirstNamesMale = {"Jan"sv,        "Andrzej"sv,  "Piotr"sv,    "Krzysztof"sv,  "Stanisław"sv,
                                        "Tomasz"sv,     "Paweł"sv,    "Józef"sv,    "Marcin"sv,     "Marek"sv,
                                        "Michał"sv,     "Grzegorz"sv, "Jerzy"sv,    "Tadeusz"sv,    "Łukasz"sv,
                                        "Zbigniew"sv,   "Wojciech"sv, "Mirosław"sv, "Bartłomiej"sv, "Jędrzej"sv,
                                        "Przemysław"sv, "Zdzisław"sv, "Maciej"sv,   "Sławomir"sv,   "Bożydar"sv};
// Female first names, paired with a female surname form. Żaneta puts a diacritic at the very start
// of a name.
constexpr std::array kFirstNamesFemale = {"Anna"sv,    "Maria"sv,   "Katarzyna"sv, "Małgorzata"sv, "Agnieszka"sv,
                                          "Barbara"sv, "Ewa"sv,     "Krystyna"sv,  "Elżbieta"sv,   "Zofia"sv,
                                          "Jadwiga"sv, "Teresa"sv,  "Joanna"sv,    "Beata"sv,      "Dorota"sv,
                                          "Bożena"sv,  "Grażyna"sv, "Halina"sv,    "Żaneta"sv,     "Urszula"sv};
// Only male forms are stored: FemaleSurname makes Kowalska or Zawadzka from the -ski and -dzki
// entries, while Nowak, Mazur, Sikora or Wójcik serve both sexes unchanged. Names starting with a
// diacritic (Żak, Łuczak, Ćwikła, Źródłowski) and the two with an apostrophe put a leading
// non-ASCII letter and a single quote into person and contractor names.
constexpr std::array kSurnamesMale = {
    "Nowak"sv,       "Kowalski"sv,   "Wiśniewski"sv,  "Wójcik"sv,     "Kowalczyk"sv,   "Kamiński"sv,   "Lewandowski"sv,
    "Zieliński"sv,   "Szymański"sv,  "Woźniak"sv,     "Dąbrowski"sv,  "Kozłowski"sv,   "Jankowski"sv,  "Mazur"sv,
    "Kwiatkowski"sv, "Krawczyk"sv,   "Piotrowski"sv,  "Grabowski"sv,  "Nowakowski"sv,  "Pawłowski"sv,  "Michalski"sv,
    "Król"sv,        "Wieczorek"sv,  "Jabłoński"sv,   "Wróbel"sv,     "Majewski"sv,    "Olszewski"sv,  "Stępień"sv,
    "Jaworski"sv,    "Malinowski"sv, "Dudek"sv,       "Górski"sv,     "Pawlak"sv,      "Witkowski"sv,  "Walczak"sv,
    "Sikora"sv,      "Rutkowski"sv,  "Baran"sv,       "Michalak"sv,   "Szewczyk"sv,    "Ostrowski"sv,  "Tomaszewski"sv,
    "Pietrzak"sv,    "Zalewski"sv,   "Wróblewski"sv,  "Jasiński"sv,   "Marciniak"sv,   "Sadowski"sv,   "Bąk"sv,
    "Zawadzki"sv,    "Duda"sv,       "Jakubowski"sv,  "Wilk"sv,       "Chmielewski"sv, "Włodarczyk"sv, "Sobczak"sv,
    "Żak"sv,         "Łuczak"sv,     "Gołębiowski"sv, "Ślusarczyk"sv, "Źródłowski"sv,  "Ćwikła"sv,     "O'Brien"sv,
    "D'Angelo"sv};
// clang-format off
constexpr std::array kCompanyForms = {
    "Przedsiębiorstwo Handlowo-Usługowe"sv, "Firma Handlowa"sv, "Zakład Usługowy"sv, "Hurtownia"sv,
    "Przedsiębiorstwo Produkcyjne"sv,      "Spółdzielnia"sv,   "Pracownia"sv,       "Sklep"sv,
    "Zakład Stolarski"sv,                  "Biuro Rachunkowe"sv, "Usługi Transportowe"sv, "Gospodarstwo Rolne"sv};
constexpr std::array kCompanyTrades = {
    "Materiałów Budowlanych"sv, "Artykułów Spożywczych"sv, "Elektro-Instal"sv,     "Ogrodnictwo"sv,
    "Motoryzacja"sv,            "Części Zamiennych"sv,     "Chemii Gospodarczej"sv, "Farb i Lakierów"sv,
    "Narzędzi i Elektronarzędzi"sv, "Opału"sv,             "Mebli Kuchennych"sv,    "Szkła i Porcelany"sv,
    "Usług Remontowych"sv,      "Hydrauliki"sv,           "Okien i Drzwi"sv,       "Pasz i Nawozów"sv};
// clang-format on
constexpr std::array kLegalForms = {"Sp. z o.o."sv, "S.A."sv, "Sp. j."sv, "s.c."sv, "Sp. k."sv, ""sv, ""sv, ""sv};
// Street names as they read after "ul.", "al." or "os.". Some hold digits or several words ("3
// Maja", "Jana Pawła II", "Żwirki i Wigury"), and one carries its own abbreviation with a dot.
constexpr std::array kStreets = {"Piłsudskiego"sv,    "Mickiewicza"sv,   "Słowackiego"sv,
                                 "Kościuszki"sv,      "Sienkiewicza"sv,  "Długa"sv,
                                 "Krótka"sv,          "Polna"sv,         "Leśna"sv,
                                 "Słoneczna"sv,       "Ogrodowa"sv,      "Kwiatowa"sv,
                                 "Szkolna"sv,         "Lipowa"sv,        "Brzozowa"sv,
                                 "Łąkowa"sv,          "Źródlana"sv,      "Żeromskiego"sv,
                                 "3 Maja"sv,          "Jana Pawła II"sv, "Wojska Polskiego"sv,
                                 "Armii Krajowej"sv,  "Grunwaldzka"sv,   "Bolesława Chrobrego"sv,
                                 "Kopernika"sv,       "Reymonta"sv,      "Świętokrzyska"sv,
                                 "Żwirki i Wigury"sv, "Górnośląska"sv,   "Ks. Popiełuszki"sv};
// Each prefix here is one digit, and RandomPostalCode appends one random digit before the dash, so
// Kraków with "3" gets codes from 30-000 to 39-999. Several cities share a digit (Gdańsk, Gdynia
// and Toruń all use "8"). Names like Bielsko-Biała, Wólka Kosowska and Ząbki put hyphens, spaces
// and diacritics into city values.
constexpr std::array kCities = {City{"Warszawa"sv, "0"sv},
                                City{"Kraków"sv, "3"sv},
                                City{"Łódź"sv, "9"sv},
                                City{"Wrocław"sv, "5"sv},
                                City{"Poznań"sv, "6"sv},
                                City{"Gdańsk"sv, "8"sv},
                                City{"Szczecin"sv, "7"sv},
                                City{"Bydgoszcz"sv, "8"sv},
                                City{"Lublin"sv, "2"sv},
                                City{"Białystok"sv, "1"sv},
                                City{"Katowice"sv, "4"sv},
                                City{"Gdynia"sv, "8"sv},
                                City{"Częstochowa"sv, "4"sv},
                                City{"Radom"sv, "2"sv},
                                City{"Toruń"sv, "8"sv},
                                City{"Kielce"sv, "2"sv},
                                City{"Rzeszów"sv, "3"sv},
                                City{"Gliwice"sv, "4"sv},
                                City{"Zabrze"sv, "4"sv},
                                City{"Olsztyn"sv, "1"sv},
                                City{"Bielsko-Biała"sv, "4"sv},
                                City{"Zielona Góra"sv, "6"sv},
                                City{"Gorzów Wielkopolski"sv, "6"sv},
                                City{"Włocławek"sv, "8"sv},
                                City{"Tarnów"sv, "3"sv},
                                City{"Płock"sv, "0"sv},
                                City{"Elbląg"sv, "8"sv},
                                City{"Opole"sv, "4"sv},
                                City{"Wałbrzych"sv, "5"sv},
                                City{"Chorzów"sv, "4"sv},
                                City{"Koszalin"sv, "7"sv},
                                City{"Jelenia Góra"sv, "5"sv},
                                City{"Nowy Sącz"sv, "3"sv},
                                City{"Suwałki"sv, "1"sv},
                                City{"Łomża"sv, "1"sv},
                                City{"Żyrardów"sv, "9"sv},
                                City{"Świdnica"sv, "5"sv},
                                City{"Ząbki"sv, "0"sv},
                                City{"Wólka Kosowska"sv, "0"sv},
                                City{"Końskie"sv, "2"sv}};
// Each product names its unit and a group code that appears in kGoodsGroups; a new entry needs a
// code listed there. Base prices are gross PLN with two decimals, from 0.12 to 289.00. Names keep
// the decimal comma ("12,5 mm") and an escaped double quote for inch sizes, so goods names carry
// commas and quote marks.
constexpr std::array kProducts = {Product{"Śruba ocynkowana M8x40"sv, "szt"sv, "ZLACZ"sv, 0.45},
                                  Product{"Wkręt do drewna 4x50"sv, "szt"sv, "ZLACZ"sv, 0.12},
                                  Product{"Gwóźdź budowlany 100 mm"sv, "kg"sv, "ZLACZ"sv, 9.90},
                                  Product{"Kołek rozporowy 8x60"sv, "opak"sv, "ZLACZ"sv, 14.50},
                                  Product{"Klej do płytek elastyczny 25 kg"sv, "szt"sv, "CHEMIA"sv, 49.99},
                                  Product{"Klej montażowy 310 ml"sv, "szt"sv, "CHEMIA"sv, 21.30},
                                  Product{"Farba emulsyjna biała 10 l"sv, "szt"sv, "FARBY"sv, 119.00},
                                  Product{"Farba olejna żółta 0,9 l"sv, "szt"sv, "FARBY"sv, 38.50},
                                  Product{"Lakier bezbarwny do drewna 0,75 l"sv, "szt"sv, "FARBY"sv, 42.00},
                                  Product{"Grunt głęboko penetrujący 5 l"sv, "szt"sv, "FARBY"sv, 33.90},
                                  Product{"Cement portlandzki 25 kg"sv, "szt"sv, "BUDOW"sv, 24.60},
                                  Product{"Zaprawa murarska 25 kg"sv, "szt"sv, "BUDOW"sv, 16.20},
                                  Product{"Płyta gipsowo-kartonowa 12,5 mm"sv, "m2"sv, "BUDOW"sv, 17.80},
                                  Product{"Pustak ceramiczny"sv, "szt"sv, "BUDOW"sv, 7.10},
                                  Product{"Styropian fasadowy 10 cm"sv, "m3"sv, "BUDOW"sv, 245.00},
                                  Product{"Wełna mineralna 15 cm"sv, "m2"sv, "BUDOW"sv, 19.40},
                                  Product{"Przewód elektryczny YDY 3x2,5"sv, "mb"sv, "ELEKTR"sv, 5.70},
                                  Product{"Gniazdo wtykowe podwójne"sv, "szt"sv, "ELEKTR"sv, 18.99},
                                  Product{"Łącznik świecznikowy"sv, "szt"sv, "ELEKTR"sv, 15.49},
                                  Product{"Żarówka LED 9 W E27"sv, "szt"sv, "ELEKTR"sv, 8.99},
                                  Product{"Przedłużacz 5 m z wyłącznikiem"sv, "szt"sv, "ELEKTR"sv, 36.00},
                                  Product{"Wiertarka udarowa 750 W"sv, "szt"sv, "NARZ"sv, 289.00},
                                  Product{"Szlifierka kątowa 125 mm"sv, "szt"sv, "NARZ"sv, 199.00},
                                  Product{"Młotek ślusarski 500 g"sv, "szt"sv, "NARZ"sv, 27.50},
                                  Product{"Poziomica aluminiowa 80 cm"sv, "szt"sv, "NARZ"sv, 44.90},
                                  Product{"Klucz płaski 13x17"sv, "szt"sv, "NARZ"sv, 12.30},
                                  Product{"Rura PCV 110 mm"sv, "mb"sv, "HYDR"sv, 21.00},
                                  Product{"Kolano miedziane 15 mm"sv, "szt"sv, "HYDR"sv, 4.20},
                                  Product{"Zawór kulowy 1/2\""sv, "szt"sv, "HYDR"sv, 23.40},
                                  Product{"Taśma teflonowa"sv, "szt"sv, "HYDR"sv, 2.99},
                                  Product{"Ziemia ogrodowa 50 l"sv, "szt"sv, "OGROD"sv, 17.99},
                                  Product{"Nawóz do trawy 5 kg"sv, "szt"sv, "OGROD"sv, 39.00},
                                  Product{"Wąż ogrodowy 1/2\" 25 m"sv, "szt"sv, "OGROD"sv, 69.00},
                                  Product{"Łopata piaskowa"sv, "szt"sv, "OGROD"sv, 54.00},
                                  Product{"Rękawice robocze"sv, "para"sv, "BHP"sv, 6.50},
                                  Product{"Okulary ochronne"sv, "szt"sv, "BHP"sv, 11.90},
                                  Product{"Kask budowlany"sv, "szt"sv, "BHP"sv, 29.00},
                                  Product{"Usługa transportowa"sv, "km"sv, "USLUGI"sv, 3.20},
                                  Product{"Montaż instalacji"sv, "godz"sv, "USLUGI"sv, 120.00},
                                  Product{"Olej napędowy"sv, "l"sv, "PALIWA"sv, 6.89}};
// Three of the entries are empty, so part of the picks add no variant. The rest add a colour,
// material, grade or sale tag; "NOWOŚĆ" is all upper case with a diacritic.
constexpr std::array kProductVariants = {
    ""sv,           ""sv,           ""sv,          "biały"sv,       "szary"sv,
    "ocynkowany"sv, "nierdzewny"sv, "premium"sv,   "ekonomiczny"sv, "op. zbiorcze"sv,
    "wersja II"sv,  "NOWOŚĆ"sv,     "wyprzedaż"sv, "(zamiennik)"sv};
// Codes are short upper-case ASCII keys matched by Product::group, while the names carry the
// diacritics.
constexpr std::array kGoodsGroups = {GoodsGroup{"ZLACZ"sv, "Złącza i mocowania"sv},
                                     GoodsGroup{"CHEMIA"sv, "Chemia budowlana"sv},
                                     GoodsGroup{"FARBY"sv, "Farby i lakiery"sv},
                                     GoodsGroup{"BUDOW"sv, "Materiały budowlane"sv},
                                     GoodsGroup{"ELEKTR"sv, "Elektryka"sv},
                                     GoodsGroup{"NARZ"sv, "Narzędzia"sv},
                                     GoodsGroup{"HYDR"sv, "Hydraulika"sv},
                                     GoodsGroup{"OGROD"sv, "Ogród"sv},
                                     GoodsGroup{"BHP"sv, "Odzież robocza i BHP"sv},
                                     GoodsGroup{"USLUGI"sv, "Usługi"sv},
                                     GoodsGroup{"PALIWA"sv, "Paliwa"sv}};
// Operator names in mixed styles: all upper case, all lower case, a full name with a space, and
// one with a diacritic.
constexpr std::array kOperators = {"ADMIN"sv, "kasia"sv, "Jan Kowalski"sv, "MAGAZYN"sv, "Łucja"sv, "szef"sv};
// Free-text item remarks, some with slashes, colons, digits or single quotes, as in "dostawa
// 'ekspres'".
constexpr std::array kItemRemarks = {"partia 12/2023"sv,     "kolor: biały"sv,     "gwarancja 24 m-ce"sv,
                                     "nr seryjny ZK-4471"sv, "wg zamówienia"sv,    "towar z ekspozycji"sv,
                                     "dostawa 'ekspres'"sv,  "Uwaga: bez zwrotu"sv};
// Document notes in the same mix; "Dotyczy umowy 'ramowej'" puts single quotes into the notes.
constexpr std::array kDocumentNotes = {
    "Zamówienie nr 15/2024"sv,   "Płatne przelewem"sv, "Dostawa na budowę"sv, "Odbiór osobisty"sv,
    "Dotyczy umowy 'ramowej'"sv, "Zapłacono kartą"sv,  "Korekta ceny"sv,      "Towar wydano z magazynu nr 2"sv};
// Each description is two adjacent literals that the compiler joins into one string_view, so an
// entry ends only at the comma after sv. Dropping that comma would merge two descriptions into a
// single entry.
constexpr std::array kServiceDescriptions = {
    "Usługa montażu instalacji elektrycznej w budynku jednorodzinnym wraz z pomiarami, "
    "przeglądem rozdzielnicy i wymianą zabezpieczeń nadprądowych oraz różnicowoprądowych"sv,
    "Wykonanie robót ziemnych pod fundamenty: wykop mechaniczny, wywóz urobku, zasypanie "
    "i zagęszczenie gruntu warstwami co 30 cm, z niwelacją terenu po zakończeniu prac"sv,
    "Dostawa i rozładunek materiałów budowlanych na plac budowy przy ul. Źródlanej, "
    "z wniesieniem na drugie piętro i zabezpieczeniem folią przed deszczem"sv,
    "Naprawa gwarancyjna pompy ciepła: diagnostyka sterownika, wymiana czujnika temperatury "
    "zasilania, odpowietrzenie układu i próba szczelności (protokół nr 17/2024)"sv};

}  // namespace

// Each accessor returns a span over its whole array through std::array's implicit conversion. The
// arrays have static storage duration, so callers may keep the spans, and the const element type
// keeps the vocabulary unchangeable.
std::span<const std::string_view> FirstNamesMale() { return kFirstNamesMale; }
std::span<const std::string_view> FirstNamesFemale() { return kFirstNamesFemale; }
std::span<const std::string_view> SurnamesMale() { return kSurnamesMale; }
std::span<const std::string_view> CompanyForms() { return kCompanyForms; }
std::span<const std::string_view> CompanyTrades() { return kCompanyTrades; }
std::span<const std::string_view> LegalForms() { return kLegalForms; }
std::span<const std::string_view> Streets() { return kStreets; }
std::span<const City> Cities() { return kCities; }
std::span<const Product> Products() { return kProducts; }
std::span<const std::string_view> ProductVariants() { return kProductVariants; }
std::span<const GoodsGroup> GoodsGroups() { return kGoodsGroups; }
std::span<const std::string_view> Operators() { return kOperators; }
std::span<const std::string_view> ItemRemarks() { return kItemRemarks; }
std::span<const std::string_view> DocumentNotes() { return kDocumentNotes; }
std::span<const std::string_view> ServiceDescriptions() { return kServiceDescriptions; }

// The returned view points either into the caller's surname or into storage, so both must outlive
// it. Calling again with the same storage overwrites what an earlier view shows. Every listed
// ending ends in i, so dropping one character and adding a works for all of them: Kamiński ->
// Kamińsk -> Kamińska, Zawadzki -> Zawadzka.
std::string_view FemaleSurname(std::string_view surname, std::string& storage) {
  // No ending is a suffix of another, so the order of the checks does not change the result.
  for (std::string_view ending : {"ski"sv, "cki"sv, "dzki"sv}) {
    if (surname.ends_with(ending)) {
      storage = std::string(surname.substr(0, surname.size() - 1)) + "a";
      return storage;
    }
  }
  // Nowak, Dudek or Sikora come back as the same view, and storage is left untouched.
  return surname;
}

}  // namespace zv::dataset::words
