/*
 * Checks ParseNamedParameters against a table of SQL texts. Each :name outside quotes and comments
 * becomes ? and its name is recorded in order, with repeats kept. Markers inside string literals,
 * double-quoted identifiers and comments stay untouched. Each Case becomes one test named after
 * its name field.
 */
#include "target/named_parameters.h"

#include <gtest/gtest.h>

namespace zv::fb {
namespace {

struct Case {
  const char* name;
  const char* sql;
  const char* rewritten;
  std::vector<std::string> markers;
};

class NamedParameters : public testing::TestWithParam<Case> {};

// Both the rewritten text and the marker list must match.
TEST_P(NamedParameters, RewritesMarkersOutsideLiteralsAndComments) {
  const Case& c = GetParam();
  const ParsedSql parsed = ParseNamedParameters(c.sql);
  EXPECT_EQ(parsed.sql, c.rewritten);
  EXPECT_EQ(parsed.markers, c.markers);
}

// A bare ? records an empty marker name. A lone colon and an unterminated literal record none, and
// their text passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedParameters,
    testing::Values(
        Case{"plain",
             "select * from KONFIMPORT WHERE IDKONFIMPORT = :aIDKONFIMPORT",
             "select * from KONFIMPORT WHERE IDKONFIMPORT = ?",
             {"aIDKONFIMPORT"}},
        Case{"two_and_repeated",
             "update T set A = :a, B = :b_1 where A = :a",
             "update T set A = ?, B = ? where A = ?",
             {"a", "b_1", "a"}},
        Case{"in_string_literal", "select ':x' , 'it''s :y', :z from R", "select ':x' , 'it''s :y', ? from R", {"z"}},
        Case{"in_double_quotes", "select \":x\" from R where A=:a", "select \":x\" from R where A=?", {"a"}},
        Case{"line_comment", "select 1 -- :x\nfrom R where A = :a", "select 1 -- :x\nfrom R where A = ?", {"a"}},
        Case{"block_comment", "select /* :x */ :a from R", "select /* :x */ ? from R", {"a"}},
        Case{"bare_question_mark", "delete from B where ID = ?", "delete from B where ID = ?", {""}},
        Case{"lone_colon", "select a : b", "select a : b", {}},
        Case{"unterminated_literal", "select ':a", "select ':a", {}},
        Case{"in_parentheses",
             "SELECT p.ORESULT FROM SP_ON_BEFORE_I(:AIDKONFIMPORT) p",
             "SELECT p.ORESULT FROM SP_ON_BEFORE_I(?) p",
             {"AIDKONFIMPORT"}}),
    [](const testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace zv::fb
