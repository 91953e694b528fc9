// Texts the source keeps in code page 1250: a character the code page lacks
// was stored by the server as "?", and that is what the importer reads and
// hands to the CRM, whose WIN1250 columns take every character it gets;
// Polish letters arrive whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/stages/source_rows.h"
#include "tests/support/stage_run.h"

namespace zv {
namespace {

using test::Insert;
using test::With;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

struct StoredText {
  const char* source;  // as a client wrote it into the source
  const char* crm;     // as the CRM gets it
};
constexpr StoredText kTexts[] = {
    {"ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ", "ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ"},
    {"€ő ˙ „ü”", "€ő ˙ „ü”"},
    {"Żuk Жук", "Żuk ???"},
    {"Łódź 中文", "Łódź ??"},
    {"Ćma 😀", "Ćma ??"},
};

TEST(SourceCodePage, CharactersOutsideItReachTheCrmAsQuestionMarks) {
  std::string source;
  std::vector<std::string> names, codes, cities;
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    const std::string text = std::string("'") + kTexts[i].source + "'";
    // A product's code is a text like any other: its "?" is the code the source has.
    source += Insert("MATERIA", With(test::kGoodsRow, {{"M_KOD", fmt::format("'T{}Ж'", i)}, {"M_NAZWA", text}})) +
              Insert("KONTRAH", With(test::kContractorRow,
                                     {{"K_KOD", fmt::format("'K{}'", i)}, {"K_MIASTO", text}, {"K_OSOBA", text}}));
    names.emplace_back(kTexts[i].crm);
    codes.push_back(fmt::format("T{}?", i));
    cities.emplace_back(kTexts[i].crm);
  }
  test::StageRun run(source);
  run.Options().ImportTowarow = true;
  run.Options().ImportKontrahentow = true;
  run.Options().ImportKontaktow = true;
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_EQ(run.EndReport(), 0);
  EXPECT_THAT(run.Column("SELECT NAZWA FROM TOWARY"), UnorderedElementsAreArray(names));
  EXPECT_THAT(run.Column("SELECT SKROTNAZWY FROM TOWARY"), UnorderedElementsAreArray(codes));
  EXPECT_THAT(run.Column("SELECT MIASTO FROM KONTRAHENT"), UnorderedElementsAreArray(cities));
  EXPECT_THAT(run.Column("SELECT MIASTO FROM KONTAKTY"), UnorderedElementsAreArray(cities));
}

}  // namespace
}  // namespace zv
