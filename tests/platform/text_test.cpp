/*
 * Checks the UTF-8 text helpers: Polish-aware case mapping, case-insensitive comparison, a
 * case-fold key, counting and cutting by characters rather than bytes, trimming, replacement,
 * folding line breaks into spaces, and conversion to and from the CP1250 code page.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zv::text {
namespace {

TEST(Text, UpperCaseIsPolishAware) {
  EXPECT_EQ(UpperCase("zażółć gęślą jaźń"), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
  EXPECT_EQ(LowerCase("ŁÓDŹ"), "łódź");
}

TEST(Text, AsciiUpperCaseLeavesPolishLetters) {
  // Only a-z change; ł, ó, ź and ² keep their bytes.
  EXPECT_EQ(AsciiUpperCase("szt. łódź m²"), "SZT. łóDź M²");
  EXPECT_EQ(AsciiUpperCase(""), "");
}

TEST(Text, CaseInsensitiveComparison) {
  EXPECT_TRUE(SameText("łódź", "ŁÓDŹ"));
  EXPECT_FALSE(SameText("abc", "abd"));
  // Compared without case, "abc" sorts before "ABD" on the third letter.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(CaseFoldKey("Żółw"), CaseFoldKey("ŻÓŁW"));
}

// Plain ASCII takes a shorter way than other texts; both must give what ICU gives.
TEST(Text, CaseFoldKeyOfAsciiAndPolishTexts) {
  const struct {
    std::string text;
    std::string key;
  } cases[] = {
      {"", ""},
      {"12345", "12345"},
      {"AbC-xyz_09 @[`{", "abc-xyz_09 @[`{"},
      {std::string("A\0\x7F\tZ", 5), std::string("a\0\x7F\tz", 5)},
      {"ŻÓŁW Kot", "żółw kot"},
      {"STRASSE ẞ", "strasse ss"},
  };
  // The key is a full case fold, so ẞ becomes "ss", while NUL, DEL and tab pass through unchanged.
  // The string constructors with an explicit length keep the embedded NUL.
  for (const auto& c : cases) EXPECT_EQ(CaseFoldKey(c.text), c.key) << c.text;
}

TEST(Text, CharactersAreCountedNotBytes) {
  EXPECT_EQ(CharCount("ąę"), 2u);
  // Two characters of "żółw" take four bytes here. A count past the end returns the whole text,
  // and zero returns an empty one.
  EXPECT_EQ(FirstChars("żółw", 2), "żó");
  EXPECT_EQ(FirstChars("ab", 5), "ab");
  EXPECT_EQ(FirstChars("ab", 0), "");
}

TEST(Text, TrimAndReplace) {
  EXPECT_EQ(Trim("  a b \t"), "a b");
  EXPECT_EQ(TrimRight("K1   "), "K1");
  // Each CRLF pair is replaced as a whole, working left to right.
  EXPECT_EQ(ReplaceAll("a\r\nb\r\n", "\r\n", " "), "a b ");
}

struct SingleLineCase {
  const char* name;
  std::string text;
  std::string line;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const SingleLineCase& c, std::ostream* os) { *os << c.name; }

class SingleLineTest : public testing::TestWithParam<SingleLineCase> {};

// A lone CR, a lone LF and a CRLF pair each become one space. LF followed by CR counts as two
// breaks, and tabs and runs of spaces are kept.
TEST_P(SingleLineTest, EveryLineBreakIsOneSpace) { EXPECT_EQ(SingleLine(GetParam().text), GetParam().line); }

// Each case's test name is taken from its name field.
INSTANTIATE_TEST_SUITE_P(
    Text, SingleLineTest,
    testing::Values(SingleLineCase{"CrLf", "a\r\nb", "a b"},
                    SingleLineCase{"LfAlone", "Dynamic SQL Error\n-Table unknown", "Dynamic SQL Error -Table unknown"},
                    SingleLineCase{"CrAlone", "a\rb", "a b"}, SingleLineCase{"LfCrIsTwoBreaks", "a\n\rb", "a  b"},
                    SingleLineCase{"EmptyLinesKeepTheirSpaces", "a\r\n\r\nb\nc", "a  b c"},
                    SingleLineCase{"BreaksAtTheEnds", "\r\nżółw\n", " żółw "},
                    SingleLineCase{"TabsAndOtherBlanksStay", "a\tb  c", "a\tb  c"}, SingleLineCase{"Empty", "", ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Text, Cp1250RoundTripKeepsPolishLetters) {
  const std::string polish = "Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ";
  const std::string cp = Utf8ToCp1250(polish);
  // CP1250 holds one byte per character, so the byte count equals the character count.
  EXPECT_EQ(cp.size(), CharCount(polish));
  EXPECT_EQ(static_cast<unsigned char>(Utf8ToCp1250("ą")[0]), 0xB9);
  EXPECT_EQ(Cp1250ToUtf8(cp), polish);
  // The byte 0xFF must come back as U+02D9, not as ÿ.
  EXPECT_EQ(Cp1250ToUtf8("\xFF"), "\u02D9");
}

TEST(Text, Cp1250OfAsciiIsTheSameBytes) {
  // The explicit length 14 keeps the embedded NUL, where a plain literal would end the string.
  const std::string ascii = std::string("K-01/2024 \0\t\x7F~", 14);
  EXPECT_EQ(Utf8ToCp1250(ascii), ascii);
  EXPECT_EQ(Cp1250ToUtf8(ascii), ascii);
  EXPECT_EQ(Utf8ToCp1250(""), "");
  EXPECT_EQ(Cp1250ToUtf8(""), "");
  // One byte over ASCII takes the whole text through the converter.
  EXPECT_EQ(Utf8ToCp1250("K-01 ł"), "K-01 \xB3");
  EXPECT_EQ(Cp1250ToUtf8("K-01 \xB3"), "K-01 ł");
}

TEST(Text, CharactersOutsideCp1250BecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1250("a€b"),
            "a\x80"
            "b");
  // A character with no CP1250 byte becomes a single '?', while € has one and keeps it.
  EXPECT_EQ(Utf8ToCp1250("a中b"), "a?b");
}

}  // namespace
}  // namespace zv::text
