// The CRM's hook procedures as the import thread asks them, against a CRM
// database on the private server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/th_import.h"
#include "platform/control_messages.h"
#include "platform/event_loop.h"
#include "source/dm_import_fppcs.h"
#include "target/data_module.h"
#include "target/target_error.h"
#include "tests/support/channel.h"
#include "tests/support/firebird_database.h"
#include "tests/support/reply_recorder.h"

namespace zv {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The configuration key handed to the thread in SetUp; every recorded hook call must carry it as
// AIDKONFIMPORT, which is why each expected call below ends in " 7".
constexpr int kConfigurationKey = 7;

// Each test gets a fresh CRM database, a data module connected to it and an import thread already
// handed an options record that carries kConfigurationKey.
class Hooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The connection settings are built from the private server's host and the test database's
    // path, and the callback passed here always answers false.
    TdmSettings settings = DefaultTdmSettings({test::ServerHost() + ":", "", db_.Path()}, [] { return false; });
    settings.pass_dm = &pass_dm_;
    CreateDM(settings);
    // A fatal failure in SetUp stops the test before its body runs, so no test drives the thread
    // without a connected module.
    ASSERT_TRUE(DM().DbConnected());
    run_ = std::make_shared<TThImport>(loop_, crm_.Handle(), DM(), source_);
    TOpcjeGImp opcje;
    opcje.IdKonfImport = kConfigurationKey;
    // The hook tests below expect the thread to pass IdKonfImport from this record as the
    // procedures' argument.
    run_->HandOver(opcje, false, "");
  }
  void TearDown() override {
    // The thread was constructed with DM(), so it is released before FreeDM frees that module.
    run_.reset();
    FreeDM();
  }

  // The hook calls committed so far, as "NAME AIDKONFIMPORT".
  std::vector<std::string> Calls() {
    // Ordering by ID gives the calls in the order they were recorded, which the tests compare
    // against before/after pairs.
    std::vector<std::string> calls;
    for (const auto& row : db_.Rows("SELECT NAME, AIDKONFIMPORT FROM TEST_HOOK_CALLS ORDER BY ID"))
      calls.push_back(row[0] + " " + row[1]);
    return calls;
  }

  test::PrivateChannel channel_;
  test::CrmDatabase db_;
  TPassDM pass_dm_;
  platform::EventLoop loop_;  // never run: the thread is not resumed
  // Records what the thread sends to the CRM's handle; the tests read the status lines from it.
  test::ReplyRecorder crm_;
  TDMImportFPPCS source_;  // never connected: hooks ask only the CRM
  std::shared_ptr<TThImport> run_;
};

// Stage numbers 0 to 10 each run the before hook and then the after hook, so the expected list
// interleaves the same way, with stage 0 using the empty suffix.
TEST_F(Hooks, EachStageAsksTheProceduresOfItsSuffix) {
  for (int stage = 0; stage <= 10; ++stage) {
    run_->RunBeforeHook(stage);
    run_->RunAfterHook(stage);
  }
  std::vector<std::string> expected;
  for (const char* suffix : {"", "_TOWARY", "_STANYMAG", "_TOWARYKODY", "_KONTRAHENT", "_KONTAKTY", "_FAKHEAD",
                             "_FAKDETAIL", "_FAKWPLATY", "_MAGHEAD", "_MAGDETAIL"}) {
    expected.push_back("SP_ON_BEFORE_I" + std::string(suffix) + " 7");
    expected.push_back("SP_ON_AFTER_I" + std::string(suffix) + " 7");
  }
  // Each call was committed on its own.
  EXPECT_THAT(Calls(), ElementsAreArray(expected));
  // After all 22 calls no transaction is left open.
  EXPECT_FALSE(DM().Transaction().Active());
}

TEST_F(Hooks, AnswerIsReturnedAndLogged) {
  // TEST_HOOKS holds the canned answer per procedure name, and the "^" line separates the two
  // inserts.
  test::ExecuteScript(db_.Name(), R"(
insert into TEST_HOOKS (NAME, ORESULT, OMESSAGE) values ('SP_ON_BEFORE_I_FAKHEAD', 5, 'Pomiń faktury')
^
insert into TEST_HOOKS (NAME, ORESULT, OMESSAGE) values ('SP_ON_AFTER_I_FAKHEAD', -2, null))");
  // Stage 6 is "_FAKHEAD" in the suffix order above, so the canned rows are the ones that answer.
  const auto before = run_->RunBeforeHook(6);
  EXPECT_EQ(before.result, 5);
  EXPECT_EQ(before.message, "Pomiń faktury");
  const auto after = run_->RunAfterHook(6);
  EXPECT_EQ(after.result, -2);
  // A null OMESSAGE comes back as an empty string, so the logged line ends in a bare space:
  // "After: -2 ".
  EXPECT_EQ(after.message, "");
  EXPECT_THAT(crm_.Texts(msg::kStatusLine), ElementsAre("Before: 5 Pomiń faktury", "After: -2 "));
}

// RAISE_ERROR makes the procedure fail with OMESSAGE as its text; the exception carries that text,
// while the failing SELECT is kept only in Statement().
TEST_F(Hooks, ErrorPassesToTheCallerWithTheTransactionLeftAsItIs) {
  test::ExecuteScript(db_.Name(),
                      "insert into TEST_HOOKS (NAME, OMESSAGE, RAISE_ERROR) values ('SP_ON_BEFORE_I', 'Nie teraz', 1)");
  try {
    run_->RunBeforeHook(0);
    FAIL() << "no error";
  } catch (const fb::TargetDatabaseError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("Nie teraz"));
    EXPECT_THAT(e.what(), ::testing::Not(::testing::HasSubstr("SELECT")));
    EXPECT_EQ(e.Statement(), "SELECT p.ORESULT, p.OMESSAGE\nFROM SP_ON_BEFORE_I(:AIDKONFIMPORT) p");
  }
  // Nothing commits or rolls back on error, and no status line is sent for the failed call.
  EXPECT_TRUE(DM().Transaction().Active());
  EXPECT_TRUE(crm_.Texts(msg::kStatusLine).empty());
}

// HookSuffix is static and maps only stages 0 to 10; both neighbours throw std::out_of_range.
TEST(HookSuffix, OnlyStagesZeroToTen) {
  EXPECT_EQ(TThImport::HookSuffix(0), "");
  EXPECT_EQ(TThImport::HookSuffix(10), "_MAGDETAIL");
  EXPECT_THROW(TThImport::HookSuffix(-1), std::out_of_range);
  EXPECT_THROW(TThImport::HookSuffix(11), std::out_of_range);
}

}  // namespace
}  // namespace zv
