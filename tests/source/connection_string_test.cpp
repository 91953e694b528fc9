#include "source/connection_string.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

struct ConnectionCase {
  const char* name;
  const char* server;
  const char* login;
  const char* password;
  const char* expected;
};

class ConnectionStrings : public testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionStrings, FollowTheServerForm) {
  const ConnectionCase& c = GetParam();
  EXPECT_EQ(SourceConnectionString(c.server, c.login, c.password), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStrings,
    testing::Values(
        ConnectionCase{"DataSourceName", "FPPCS", "sa", "tajne", "DSN=FPPCS;UID={sa};PWD={tajne};ClientCharset=UTF-8;"},
        ConnectionCase{"SpecialCharactersAreBraced", "FPPCS", "jan;x", "a}b{c;d=e",
                       "DSN=FPPCS;UID={jan;x};PWD={a}}b{c;d=e};ClientCharset=UTF-8;"},
        ConnectionCase{"PolishPassword", "FPPCS", "księgowa", "zażółć", "DSN=FPPCS;UID={księgowa};PWD={zażółć};ClientCharset=UTF-8;"},
        ConnectionCase{"EmptyPassword", "FPPCS", "sa", "", "DSN=FPPCS;UID={sa};PWD={};ClientCharset=UTF-8;"},
        ConnectionCase{"NoLogin", "FPPCS", "", "ignored", "DSN=FPPCS;ClientCharset=UTF-8;"},
        ConnectionCase{"DataSourceNameWithSemicolon", "Baza;1", "sa", "x", "DSN={Baza;1};UID={sa};PWD={x};ClientCharset=UTF-8;"},
        ConnectionCase{"CompleteString", "Driver=FreeTDS;Server=10.0.0.5;Port=1433;", "sa", "x",
                       "Driver=FreeTDS;Server=10.0.0.5;Port=1433;UID={sa};PWD={x};"},
        ConnectionCase{"CompleteStringWithItsOwnLogin", "Driver=FreeTDS;Server=h;uid=app;Pwd={a;b}", "sa", "x",
                       "Driver=FreeTDS;Server=h;uid=app;Pwd={a;b};"},
        ConnectionCase{"KeywordInsideBracesIsNoKeyword", "Driver={x;UID=y};Server=h", "sa", "x",
                       "Driver={x;UID=y};Server=h;UID={sa};PWD={x};"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(BraceValue, DoublesClosingBraces) {
  EXPECT_EQ(BraceValue("a}b}}"), "{a}}b}}}}}");
  EXPECT_EQ(BraceValue(""), "{}");
}

}  // namespace
}  // namespace zv
