/*
 * Checks where message boxes and the progress window go. ShowMessageBox writes "title: text" lines
 * to stderr and appends them to the file named by ZEVAZAV_MESSAGE_LOG. ShowProgressWindow writes
 * only its text to stderr. The fixture starts each test with the variable unset and gives back its
 * value afterwards.
 */
#include "platform/message_box.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace zv::platform {
namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  // The tests set the message log as they need it; it is given back at the end.
  test::ScopedEnv message_log_{"ZEVAZAV_MESSAGE_LOG", std::nullopt};
  // Each test's log file lives here, so no run sees another run's boxes.
  test::TempDir temp_;
};

TEST_F(MessageBoxTest, BoxesAreAppendedToTheMessageLog) {
  auto log = temp_.Path() / "boxes.log";
  ::setenv("ZEVAZAV_MESSAGE_LOG", log.c_str(), 1);
  ::testing::internal::CaptureStderr();
  ShowMessageBox("Błąd", "Nie można połączyć z bazą");
  ShowMessageBox("Uwaga", "Druga wiadomość");
  std::string stderr_text = ::testing::internal::GetCapturedStderr();
  std::string expected = "Błąd: Nie można połączyć z bazą\nUwaga: Druga wiadomość\n";
  // The file holds both boxes in call order, one line each, the same text stderr received.
  EXPECT_EQ(test::ReadFile(log), expected);
  EXPECT_EQ(stderr_text, expected);
}

TEST_F(MessageBoxTest, WithoutALogOrWithAnUnwritableOneTheBoxGoesToStderr) {
  // An empty setting and a path in a missing directory must both still reach stderr.
  for (const char* setting : {"", "/nonexistent-dir/boxes.log"}) {
    ::setenv("ZEVAZAV_MESSAGE_LOG", setting, 1);
    ::testing::internal::CaptureStderr();
    ShowMessageBox("Info", "tekst");
    // The check uses find, not equality: only the box's own line is required in stderr.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Info: tekst\n"), std::string::npos) << setting;
  }
}

TEST_F(MessageBoxTest, ProgressWindowIsOneLineOnStderr) {
  ::testing::internal::CaptureStderr();
  ShowProgressWindow("Uruchamianie serwera bazy danych...");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Uruchamianie serwera bazy danych...\n");
}

}  // namespace
}  // namespace zv::platform
