// How long a source query waits for a server that stays silent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "source/source_error.h"
#include "source/source_query.h"
#include "tests/source/source_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tcp_relay.h"

namespace zv::test {
namespace {

// One value of ZEVAZAV_SOURCE_TIMEOUT and the query timeout the connection must report once opened
// with it.
struct TimeoutSettingCase {
  const char* name;
  std::optional<std::string> value;  // ZEVAZAV_SOURCE_TIMEOUT; none: not set
  SQLULEN seconds;
};

// Googletest prints a parameter through this overload, so a failing case shows its name.
void PrintTo(const TimeoutSettingCase& c, std::ostream* os) { *os << c.name; }

class TimeoutSetting : public SourceTest, public testing::WithParamInterface<TimeoutSettingCase> {};

TEST_P(TimeoutSetting, IsTakenWhenTheConnectionOpens) {
  // The variable is set before Open, since the expected value is the one taken when the connection
  // opens.
  ScopedEnv setting("ZEVAZAV_SOURCE_TIMEOUT", GetParam().value);
  connection_.Open(server_->ConnectionString(), StandinServer::kUser, StandinServer::kPassword);
  EXPECT_EQ(connection_.QueryTimeoutSeconds(), GetParam().seconds);
}

// Only a plain non-negative whole number is used: "45" gives 45 and "0" stays 0. Unset, empty,
// negative, unit-suffixed or non-numeric text falls back to kDefaultQueryTimeoutSeconds.
INSTANTIATE_TEST_SUITE_P(
    Source, TimeoutSetting,
    testing::Values(TimeoutSettingCase{"NotSet", std::nullopt, SourceConnection::kDefaultQueryTimeoutSeconds},
                    TimeoutSettingCase{"Empty", "", SourceConnection::kDefaultQueryTimeoutSeconds},
                    TimeoutSettingCase{"Seconds", "45", 45}, TimeoutSettingCase{"ZeroWaitsForEver", "0", 0},
                    TimeoutSettingCase{"Negative", "-5", SourceConnection::kDefaultQueryTimeoutSeconds},
                    TimeoutSettingCase{"WithAUnit", "5s", SourceConnection::kDefaultQueryTimeoutSeconds},
                    TimeoutSettingCase{"NotANumber", "dziesięć", SourceConnection::kDefaultQueryTimeoutSeconds}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The server stops answering in the middle of a result: the query fails with
// the driver's timeout instead of waiting for ever.
TEST_F(SourceTest, SilentServerFailsTheQueryAfterTheTimeout) {
  ScopedEnv setting("ZEVAZAV_SOURCE_TIMEOUT", "1");
  // The connection goes through the relay, so the test can stop the server's answers from reaching
  // the driver.
  TcpRelay relay(server_->Port());
  connection_.Open(server_->ConnectionStringVia(relay.Port()), StandinServer::kUser, StandinServer::kPassword);
  SourceQuery query(connection_);
  query.SetSql("SELECT M_KOD FROM MATERIA");
  // The hold is armed only after the connection is open, so the login exchange is not cut off.
  relay.HoldAnswersAfter(256);
  try {
    query.Open();
    ADD_FAILURE() << "the query did not fail";
  } catch (const SourceDatabaseError& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("Timeout expired"));
  }
  // Holding shows that the relay withheld data, so the error came from the silence. A failed Open
  // must also leave the query inactive.
  EXPECT_TRUE(relay.Holding());
  EXPECT_FALSE(query.Active());
}

}  // namespace
}  // namespace zv::test
