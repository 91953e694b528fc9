/*
 * Checks two SQL text helpers. QuoteText wraps a text in a given quote character and doubles that
 * character inside it. ReplaceNamedParameters turns each ":name" into a "?" marker and lists the
 * names in order of appearance. It leaves alone colons inside string literals, quoted or bracketed
 * names, line comments, nested block comments and "::".
 */
#include "source/sql_text.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(QuoteText, DoublesTheQuoteCharacter) {
  EXPECT_EQ(QuoteText("ab'c", '\''), "'ab''c'");
  EXPECT_EQ(QuoteText("", '\''), "''");
  EXPECT_EQ(QuoteText("''", '\''), "''''''");
  EXPECT_EQ(QuoteText("O'ŻAK", '\''), "'O''ŻAK'");
  // Only the chosen quote is doubled: with '"' as the quote, the single quote in a"b'c stays
  // single.
  EXPECT_EQ(QuoteText("a\"b'c", '"'), "\"a\"\"b'c\"");
}

// Input SQL, the SQL expected after replacement, and the expected names, one per marker and in
// order.
struct MarkerCase {
  const char* name;
  const char* sql;
  const char* expected_sql;
  std::vector<std::string> expected_markers;
};

class NamedParameters : public testing::TestWithParam<MarkerCase> {};

// Both results are checked, because a name list that is right only in its set of names would still
// pass a check of the text alone.
TEST_P(NamedParameters, AreReplacedByMarkers) {
  const MarkerCase& c = GetParam();
  const MarkedSql marked = ReplaceNamedParameters(c.sql);
  EXPECT_EQ(marked.sql, c.expected_sql);
  EXPECT_EQ(marked.markers, c.expected_markers);
}

// "Repeated" lists a name once per use, so the list matches the markers one to one. In
// "BracketedName", "]]" stays inside the brackets, so ":x" is not replaced. In
// "NestedBlockComment", ":y" is still inside the outer comment. A colon before a blank, a digit or
// the end of the text is left alone. A name may start with "_" and ends at "+".
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedParameters,
    testing::Values(
        MarkerCase{"Plain", "WHERE M_KOD >:M_KOD ", "WHERE M_KOD >? ", {"M_KOD"}},
        MarkerCase{"Several",
                   "H_ID > :IdDokumentu\r\n  AND E_ID <= :MAXID AND d >= :LastImport",
                   "H_ID > ?\r\n  AND E_ID <= ? AND d >= ?",
                   {"IdDokumentu", "MAXID", "LastImport"}},
        MarkerCase{"Repeated",
                   "x <> :IDSYSTEMOUT OR y = :WERSJA OR z = :IDSYSTEMOUT",
                   "x <> ? OR y = ? OR z = ?",
                   {"IDSYSTEMOUT", "WERSJA", "IDSYSTEMOUT"}},
        MarkerCase{"InStringLiteral", "WHERE a = ':nie' AND b = :tak", "WHERE a = ':nie' AND b = ?", {"tak"}},
        MarkerCase{"DoubledQuoteInLiteral", "WHERE a = 'O'':x' AND b = :y", "WHERE a = 'O'':x' AND b = ?", {"y"}},
        MarkerCase{"UnicodeLiteral", "WHERE a = N'zażółć :x'", "WHERE a = N'zażółć :x'", {}},
        MarkerCase{"DoubleColon", "SELECT geometry::Point(1, 2, 0), :p", "SELECT geometry::Point(1, 2, 0), ?", {"p"}},
        MarkerCase{
            "BracketedName", "SELECT [a:b] FROM [t]]:x] WHERE c = :c", "SELECT [a:b] FROM [t]]:x] WHERE c = ?", {"c"}},
        MarkerCase{"QuotedName", "SELECT \":q\" FROM t", "SELECT \":q\" FROM t", {}},
        MarkerCase{"LineComment", "SELECT 1 -- :nie\r\nWHERE a = :tak", "SELECT 1 -- :nie\r\nWHERE a = ?", {"tak"}},
        MarkerCase{"NestedBlockComment", "/* a /* :x */ :y */ :z", "/* a /* :x */ :y */ ?", {"z"}},
        MarkerCase{"ColonNotFollowedByName", "a : b :1 c:", "a : b :1 c:", {}},
        MarkerCase{"UnterminatedLiteral", "WHERE a = ':x", "WHERE a = ':x", {}},
        MarkerCase{"NameWithDigitsAndUnderscore", "a = :_p1_x2+1", "a = ?+1", {"_p1_x2"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv
