// The source login of a configuration (LOGIN and HASLO) reaches the server as
// data: apostrophes, braces, semicolons, connection-string keywords and
// statements in it change neither the connection string nor any statement.
// The stand-in lets a login in only when the user name and the password
// arrive exactly as configured.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "source/dm_import_fppcs.h"
#include "tests/support/scoped_env.h"
#include "tests/support/standin_server.h"

namespace zv::test {
namespace {

struct LoginCase {
  const char* name;
  const char* user;
  const char* password;
  bool data_source;  // SERWER names an ODBC data source rather than holding a connection string
};

void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class ConfiguredLogin : public testing::TestWithParam<LoginCase> {};

TEST_P(ConfiguredLogin, ReachesTheSourceAsData) {
  const LoginCase& c = GetParam();
  StandinServer server(SourceDataset::Rows("INSERT INTO grupy VALUES ('A', 'Artykuły');"), c.password, c.user);
  TOpcjeGImp options = server.Configuration();
  const std::string ini = server.Dir().File("odbc.ini");
  if (c.data_source) {
    std::ofstream(ini) << "[zv'fppcs]\nDriver = FreeTDS\nServer = 127.0.0.1\nPort = " << server.Port()
                       << "\nDatabase = FPPCS\nTDS_Version = 7.4\n";
    options.Serwer = "zv'fppcs";
  }
  TDMImportFPPCS module(false);
  {
    ScopedEnv odbc_ini("ODBCINI", ini);
    module.ConnectFPPCS(options);
  }
  auto query = module.NewQuery();
  query->SetSql("SELECT SUSER_SNAME() AS U, DB_NAME() AS D");
  query->Open();
  EXPECT_EQ(query->FieldByName("U").AsString(), c.user);
  EXPECT_EQ(query->FieldByName("D").AsString(), StandinServer::kDatabase);
  query->Close();
  query->SetSql("SELECT count(*) AS N FROM grupy");
  query->Open();
  EXPECT_EQ(query->FieldByName("N").AsInteger(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfiguredLogin,
    testing::Values(LoginCase{"ApostropheInTheUser", "o'brien", "tajne", false},
                    LoginCase{"StatementInTheUser", "x'; DROP TABLE grupy; --", "tajne", false},
                    LoginCase{"KeywordsInTheUser", "fppcs;Database=master;UID=sa", "tajne", false},
                    LoginCase{"KeywordsInThePassword", "fppcs", "x;Database=master;PWD=y", false},
                    LoginCase{"BracesAndStatementInThePassword", "fppcs", "}'); DROP TABLE grupy; --{", false},
                    LoginCase{"StatementsThroughADataSource", "x'; DROP TABLE grupy; --", "a;b}c'", true}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv::test
