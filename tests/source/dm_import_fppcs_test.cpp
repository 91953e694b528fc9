#include "source/dm_import_fppcs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "source/source_error.h"
#include "tests/source/source_fixture.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"

namespace zv::test {
namespace {

// The message boxes go to a file of the test's own.
class ConnectFppcsTest : public SourceTest {
 protected:
  std::string Messages() const { return ReadFile(message_log_); }

  // Incremented per fixture instance, so each test gets its own log file name.
  static int count_;
  // Declared before message_log_setting_, so it is initialised first; the environment variable
  // needs the path already set.
  std::string message_log_ = server_->Dir().File("messages-" + std::to_string(++count_) + ".log");
  ScopedEnv message_log_setting_{"ZEVAZAV_MESSAGE_LOG", message_log_};
};

int ConnectFppcsTest::count_ = 0;

int CountRows(TDMImportFPPCS& module, const std::string& table) {
  auto query = module.NewQuery();
  query->SetSql("SELECT count(*) AS N FROM " + table);
  query->Open();
  return query->FieldByName("N").AsInteger();
}

TEST_F(ConnectFppcsTest, ConnectsWithPasswordNeedingEscapes) {
  TDMImportFPPCS module(true);
  module.ConnectFPPCS(server_->Configuration());
  EXPECT_TRUE(module.dbFPPCS().Connected());
  EXPECT_GT(CountRows(module, "grupy"), 0);
  // Connecting again replaces the connection.
  module.ConnectFPPCS(server_->Configuration());
  EXPECT_GT(CountRows(module, "MATERIA"), 0);
  EXPECT_EQ(Messages(), "");
}

struct WrongPasswordCase {
  const char* name;
  bool show;
};

class WrongPassword : public ConnectFppcsTest, public testing::WithParamInterface<WrongPasswordCase> {};

TEST_P(WrongPassword, RaisesTheDriversErrorAndShowsTheBoxWhenAsked) {
  TDMImportFPPCS module(GetParam().show);
  const std::string password = "zle-haslo-1234";
  try {
    module.ConnectFPPCS(server_->Configuration(password));
    FAIL() << "a wrong password must not connect";
  } catch (const SourceDatabaseError& e) {
    const std::string message = e.what();
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find(password), std::string::npos) << "the password must not reach the error text";
  }
  // A failed connect leaves the module disconnected, and the box reaches the log only when the
  // module was built with true.
  EXPECT_FALSE(module.dbFPPCS().Connected());
  const std::string box = "Błąd!: Nie mogę nawiązać połączenia z serwerem baz danych FPP CS\n";
  EXPECT_EQ(Messages(), GetParam().show ? box : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongPassword,
                         testing::Values(WrongPasswordCase{"Shown", true}, WrongPasswordCase{"Silent", false}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ConnectFppcsTest, ServerThatDoesNotAnswerFailsAtOnce) {
  TDMImportFPPCS module(false);
  TOpcjeGImp options = server_->Configuration();
  // With Port=1 the connect must throw SourceDatabaseError and leave the module disconnected.
  options.Serwer = "Driver=FreeTDS;Server=127.0.0.1;Port=1;TDS_Version=7.4";
  EXPECT_THROW(module.ConnectFPPCS(options), SourceDatabaseError);
  EXPECT_FALSE(module.dbFPPCS().Connected());
}

TEST_F(ConnectFppcsTest, ServerGivenAsDataSourceName) {
  const std::string ini = server_->Dir().File("odbc.ini");
  std::ofstream(ini) << "[zv_fppcs]\nDriver = FreeTDS\nServer = 127.0.0.1\nPort = " << server_->Port()
                     << "\nDatabase = FPPCS\nTDS_Version = 7.4\n";
  TDMImportFPPCS module(false);
  TOpcjeGImp options = server_->Configuration();
  options.Serwer = "zv_fppcs";
  {
    // ODBCINI points at the file only while connecting; the query afterwards runs on the
    // connection already open.
    ScopedEnv odbc_ini("ODBCINI", ini);
    module.ConnectFPPCS(options);
  }
  auto query = module.NewQuery();
  // An apostrophe and a Polish letter in the key check that text comes back unchanged over this
  // route.
  query->SetSql("SELECT K_KOD FROM KONTRAH WHERE K_KOD = 'O''ŻAK'");
  query->Open();
  ASSERT_EQ(query->RecordCount(), 1);
  EXPECT_EQ(query->FieldByName("K_KOD").AsString(), "O'ŻAK");
}

}  // namespace
}  // namespace zv::test
