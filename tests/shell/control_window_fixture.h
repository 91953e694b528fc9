#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/control_channel.h"
#include "platform/control_messages.h"
#include "platform/datetime.h"
#include "shell/main_form.h"
#include "shell/module_operations.h"
#include "target/pass_dm.h"
#include "target/query.h"
#include "tests/support/channel.h"
#include "tests/support/firebird_database.h"
#include "tests/support/loop_thread.h"
#include "tests/support/reply_recorder.h"
#include "tests/support/standin_server.h"
#include "tests/support/temp_dir.h"

namespace zv::test {

inline constexpr auto kWait = std::chrono::seconds(20);

// The control window on a loop thread of its own, in a working directory of
// the test's own, driven through the real control channel. No databases: for
// what the window does before any run.
class ControlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Create(std::vector<std::string> parameters = {"-tavrol", "-ID=w"}, bool debug = false);

  platform::LResult Send(std::uint32_t id, platform::WParam w = 0, platform::LParam l = 0);
  platform::LResult Start(platform::WParam w = 0);

  // Reads the window's state on the loop's thread.
  template <class F>
  auto OnLoop(F f) {
    decltype(f()) value{};
    loop_.Run([&] { value = f(); });
    return value;
  }
  std::vector<std::string> Memo();
  std::vector<std::string> Errors() { return reply_.Texts(msg::kErrorText); }

  PrivateChannel channel_;
  TempDir work_;
  std::filesystem::path old_cwd_;
  LoopThread loop_;
  ReplyRecorder reply_;
  // The real modules behind the window, as the process entry hands them to it.
  ModuleOperations operations_;
  std::unique_ptr<TZEVAZAVMain> form_;
  platform::WindowHandle handle_ = 0;
};

// A KONFIMPORT row as the tests read it back: the schedule and running mark.
struct ScheduleColumns {
  std::optional<TDateTime> data_ostatniego, data_nastepnego, data_uruchomienia;
  std::optional<int> jest_uruchomiony;
};

// One BLOKADY row.
struct LockRow {
  int id_blokady, typ_obiektu, id_obiektu, id_sesji;
  bool operator==(const LockRow&) const = default;
};
void PrintTo(const LockRow& row, std::ostream* os);

// The control window with every real part of a run behind it: a fresh CRM
// database with one KONFIMPORT row, the target module connected to it, a
// SQL Server stand-in serving a small dataset, the source module and the real
// import thread. The row enables no kind of data, so a run only writes its
// header, tests the source connection and ends.
class ControlWindowRunTest : public ControlWindowTest {
 public:
  // DATANASTEPNEGO and DATAOSTATNIEGO of the row before any run; the interval is one day.
  static const TDateTime kOldNextRun;
  static const TDateTime kOldLastRun;

 protected:
  static constexpr int kKey = 5;
  static constexpr int kSession = 3;
  static constexpr int kBranch = 9;
  void SetUp() override;
  void TearDown() override;

  // Writes the row of kKey; `katalog1` is the log directory, `haslo` the source password.
  void InsertConfiguration(const std::string& katalog1, const std::string& haslo = StandinServer::kPassword);
  // A window told the configuration of kKey by session kSession.
  void CreateConfigured(bool debug = false);
  // The log directory the row names by default.
  std::string LogDir() const { return (work_.Path() / "logi").string(); }

  void Sql(const std::string& script) { ExecuteScript(db_.Name(), script); }
  ScheduleColumns Schedule();
  std::vector<LockRow> Locks();
  // Places a lock of the configuration for another session, as another
  // importer would; its key.
  int LockAsAnotherSession(int session);
  // Ends every other attachment to the database: the target module loses its connection.
  void CutTargetConnection();

  // Waits for the end-of-run report; its wParam.
  std::optional<std::int64_t> WaitEndOfRun();
  std::vector<std::string> StatusLines() { return reply_.Texts(msg::kStatusLine); }
  std::vector<std::uint32_t> MessageIds();

  CrmDatabase db_;
  StandinServer source_{SmallDataset()};
  TPassDM pass_dm_;
};

}  // namespace zv::test
