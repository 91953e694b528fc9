/*
 * Checks how ConnectionStringWithLogin adds a login and password to an ODBC connection string.
 * Each value is wrapped in braces. For FreeTDS the value goes in literally and ClientCharset=UTF-8
 * is appended unless the string already sets a charset. Other drivers get each closing brace
 * doubled and no charset. An empty login adds nothing, and a string that holds its own login keeps
 * it and gains only the charset.
 */
#include "source/connection_string.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace zv {
namespace {

// One table row: the connection string given, the login and password to add, and the exact string
// expected back.
struct ConnectionCase {
  const char* name;
  const char* connection;
  const char* login;
  const char* password;
  const char* expected;
};

class ConnectionStrings : public testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionStrings, GetTheLoginEscapedForTheirDriver) {
  const ConnectionCase& c = GetParam();
  EXPECT_EQ(ConnectionStringWithLogin(c.connection, c.login, c.password), c.expected);
}

// Worked example for a driver other than FreeTDS: the password "a}b}}" becomes {a}}b}}}}}, with
// every "}" doubled inside the braces. A semicolon is added first when the given string lacks one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStrings,
    testing::Values(
        ConnectionCase{"FreeTds", "Driver=FreeTDS;Server=10.0.0.5;Port=1433;", "sa", "tajne",
                       "Driver=FreeTDS;Server=10.0.0.5;Port=1433;UID={sa};PWD={tajne};ClientCharset=UTF-8;"},
        ConnectionCase{"FreeTdsTakesBracedValuesLiterally", "DRIVER=/usr/lib/odbc/libtdsodbc.so;Server=h", "jan;x",
                       "a}b{c;d=e",
                       "DRIVER=/usr/lib/odbc/libtdsodbc.so;Server=h;UID={jan;x};PWD={a}b{c;d=e};ClientCharset=UTF-8;"},
        ConnectionCase{"FreeTdsWithItsOwnCharset", "Driver={FreeTDS};Server=h;clientcharset=CP1250", "sa", "x",
                       "Driver={FreeTDS};Server=h;clientcharset=CP1250;UID={sa};PWD={x};"},
        ConnectionCase{"OtherDriverDoublesClosingBraces", "Driver={ODBC Driver 18 for SQL Server};Server=h", "sa",
                       "a}b}}", "Driver={ODBC Driver 18 for SQL Server};Server=h;UID={sa};PWD={a}}b}}}}};"},
        ConnectionCase{"PolishLogin", "Driver=FreeTDS;Server=h", "księgowa", "zażółć",
                       "Driver=FreeTDS;Server=h;UID={księgowa};PWD={zażółć};ClientCharset=UTF-8;"},
        ConnectionCase{"EmptyPassword", "Driver=FreeTDS;Server=h", "sa", "",
                       "Driver=FreeTDS;Server=h;UID={sa};PWD={};ClientCharset=UTF-8;"},
        ConnectionCase{"NoLogin", "Driver=FreeTDS;Server=h", "", "ignored",
                       "Driver=FreeTDS;Server=h;ClientCharset=UTF-8;"},
        ConnectionCase{"StringWithItsOwnLogin", "Driver=FreeTDS;Server=h;uid=app;Pwd={a;b}", "sa", "x",
                       "Driver=FreeTDS;Server=h;uid=app;Pwd={a;b};ClientCharset=UTF-8;"},
        ConnectionCase{"KeywordInsideBracesIsNoKeyword", "Driver={x;UID=y};Server=h", "sa", "x",
                       "Driver={x;UID=y};Server=h;UID={sa};PWD={x};"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A FreeTDS password that holds "};" cannot be braced, so the call must throw an Error whose text
// leaves the password out.
TEST(ConnectionStrings, PasswordFreeTdsCannotTakeIsAnErrorThatDoesNotShowIt) {
  try {
    ConnectionStringWithLogin("Driver=FreeTDS;Server=h", "sa", "ab};cd");
    FAIL() << "FreeTDS cannot read a braced value holding \"};\"";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).find("ab};cd"), std::string::npos);
  }
}

}  // namespace
}  // namespace zv
