/*
 * Checks IsSwitch and SwitchValue against the process parameters set with SetProcessParameters. A
 * switch is a parameter that starts with a dash and whose name, compared without case, matches the
 * whole name asked. It may be followed by '=' and a value, which is everything after the first
 * '=', in its own case.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

struct SwitchCase {
  const char* name;
  std::vector<std::string> parameters;
  const char* switch_name;
  bool is_switch;
  const char* value;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {
 protected:
  // Parameters are process-wide, so each case clears them to keep the next case from seeing them.
  void TearDown() override { SetProcessParameters({}); }
};

TEST_P(SwitchTest, IsSwitchAndSwitchValue) {
  const auto& c = GetParam();
  SetProcessParameters(c.parameters);
  EXPECT_EQ(IsSwitch(c.switch_name), c.is_switch);
  EXPECT_EQ(SwitchValue(c.switch_name), c.value);
}

// When several parameters match, the first one with a value supplies it: a bare -ID is a switch,
// but the value comes from -ID=later. A name that only starts with the one asked, such as -IDX or
// -tavrolx, does not match. With no parameters, both calls give false and an empty value.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, SwitchTest,
    ::testing::Values(SwitchCase{"LaunchSwitch", {"-tavrol", "-ID=1"}, "tavrol", true, ""},
                      SwitchCase{"LaunchSwitchInCapitals", {"-TAVROL", "-ID=1"}, "tavrol", true, ""},
                      SwitchCase{"LaunchSwitchWithValue", {"-tavrol=anything", "-ID=1"}, "tavrol", true, "anything"},
                      SwitchCase{"WordWithoutDash", {"tavrol", "-ID=1"}, "tavrol", false, ""},
                      SwitchCase{"LongerName", {"-tavrolx", "-ID=1"}, "tavrol", false, ""},
                      SwitchCase{"NameInLowerCaseAsked", {"-ID=abc"}, "id", true, "abc"},
                      SwitchCase{"ValueKeepsItsCase", {"-id=MiXeD"}, "ID", true, "MiXeD"},
                      SwitchCase{"EverythingAfterTheFirstEquals", {"-id=A=B"}, "ID", true, "A=B"},
                      SwitchCase{"PrefixOfAnotherSwitchIsNoMatch", {"-IDX=5"}, "ID", false, ""},
                      SwitchCase{"FirstOfTwoWins", {"-ID=first", "-ID=second"}, "ID", true, "first"},
                      SwitchCase{"BareSwitchHasNoValue", {"-ID", "-ID=later"}, "ID", true, "later"},
                      SwitchCase{"EmptyValue", {"-SHOW="}, "SHOW", true, ""},
                      SwitchCase{"PolishLettersCompareWithoutCase", {"-zażółć=1"}, "ZAŻÓŁĆ", true, "1"},
                      SwitchCase{"NoParameters", {}, "ID", false, ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv
