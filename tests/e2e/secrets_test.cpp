// No password shows in anything a run says or leaves behind: whole imports,
// successful and failing, with distinctive passwords for the source login,
// the administrator, the application login and the fallback, and every output
// searched for each of them: the reports to the CRM, the run-log files and the
// end-of-run trace, the message boxes, stderr and the control window's debug
// trace. The run-log files are also not writable by other users, even when
// the importer starts with an open umask.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "target/target_settings.h"
#include "tests/e2e/import_run_fixture.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr char kSourceSecret[] = "Źródło-sekret-7Q';--";
constexpr char kWrongSourceSecret[] = "Źródło-złe-sekret-4Vw";
constexpr char kAdminSecret[] = "Admin-sekret-93kX";
constexpr char kAppSecret[] = "Aplikacja-sekret-51Zr";
constexpr char kFallbackSecret[] = "Zapasowe-sekret-28Lm";

constexpr std::int32_t kEveryKind = import_bit::kGoods | import_bit::kContractors | import_bit::kContacts |
                                    import_bit::kInvoices | import_bit::kWarehouse | import_bit::kArchiveGoods;

struct SecretCase {
  const char* name;
  // Run on the CRM database once it is configured.
  const char* sql;
  std::map<std::string, std::string> environment;
  // Some output holds it: the run went the way the case means.
  const char* sign;
};

void PrintTo(const SecretCase& c, std::ostream* os) { *os << c.name; }

class NoPasswordShows : public ImportRunTest, public ::testing::WithParamInterface<SecretCase> {
 protected:
  NoPasswordShows() {
    // The importer as a copy with the marker beside it that shows the import
    // lock's errors in a message box.
    fs::create_directory(OwnDir() / "bin");
    importer_ = (OwnDir() / "bin" / "zevazav").string();
    fs::copy_file(ZEVAZAV_BIN, importer_);
    WriteFile(OwnDir() / "bin" / "debug.txt", "");
    WriteFile(WorkDir() / "Debug.txt", "");
    WriteFile(LogDir() / "debug_import.txt", "");
    source_password_ = kSourceSecret;
  }

  // Everything the run said or left: name, content.
  std::map<std::string, std::string> Outputs() const {
    std::map<std::string, std::string> outputs = {{"the CRM's reports", Output()}, {"stderr", Diagnostics()}};
    for (const fs::path& dir : {LogDir(), WorkDir(), OwnDir()})
      for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().filename() != "zevazav")
          outputs[entry.path().string()] = ReadFile(entry.path());
    return outputs;
  }
};

TEST_P(NoPasswordShows, InAnythingTheRunSaysOrLeaves) {
  const SecretCase& c = GetParam();
  Configure(true, kEveryKind);
  if (*c.sql) Sql(c.sql);
  std::map<std::string, std::string> environment = c.environment;
  environment["ZEVAZAV_MESSAGE_LOG"] = (OwnDir() / "messages.log").string();
  // A failed connection to the local server is not followed by a service start.
  environment["ZEVAZAV_FB_START_COMMAND"] = "";
  const mode_t old_mask = ::umask(0);
  Run({"--show"}, environment);
  ::umask(old_mask);

  const auto outputs = Outputs();
  bool signed_run = false;
  for (const auto& [name, content] : outputs) signed_run = signed_run || content.find(c.sign) != std::string::npos;
  EXPECT_TRUE(signed_run) << "no output holds \"" << c.sign << "\"\n" << Output() << Diagnostics();
  // The passwords in use where a case does not set its own.
  const std::string secrets[] = {kSourceSecret,   kWrongSourceSecret, kAdminSecret,  kAppSecret,
                                 kFallbackSecret, Sysdba().password,  AppPassword(), FallbackPassword()};
  for (const auto& [name, content] : outputs)
    for (const std::string& secret : secrets)
      EXPECT_EQ(content.find(secret), std::string::npos) << "a password in " << name << ":\n" << content;

  for (const auto& entry : fs::directory_iterator(LogDir())) {
    const auto others_write = fs::perms::group_write | fs::perms::others_write;
    EXPECT_EQ(entry.status().permissions() & others_write, fs::perms::none) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, NoPasswordShows,
                         ::testing::Values(SecretCase{"Successful", "", {}, "Cały import zakończony pomyślnie!"},
                                           SecretCase{"SourceRefusesTheLogin",
                                                      "UPDATE KONFIMPORT SET HASLO = 'Źródło-złe-sekret-4Vw'",
                                                      {},
                                                      "Nie mogę nawiązać połączenia z serwerem baz danych FPP CS"},
                                           SecretCase{"WrongAdministratorPassword",
                                                      "UPDATE PARAMETRY SET WARTSTRING = 'Admin-sekret-93kX'",
                                                      {},
                                                      "Problem z połączeniem do bazy danych"},
                                           SecretCase{"WrongApplicationPassword",
                                                      "",
                                                      {{"ZEVAZAV_APP_PASSWORD", kAppSecret}},
                                                      "Problem z połączeniem do bazy danych"},
                                           SecretCase{"WrongFallbackPassword",
                                                      "DELETE FROM PARAMETRY",
                                                      {{"ZEVAZAV_FALLBACK_PASSWORD", kFallbackSecret}},
                                                      "Problem z połączeniem do bazy danych"}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv::test
