#include "platform/message_box.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/platform/channel_test_support.h"

namespace zv::platform {
namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv("ZEVAZAV_MESSAGE_LOG"); }

  std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempDir temp_;
};

TEST_F(MessageBoxTest, BoxesAreAppendedToTheMessageLog) {
  auto log = temp_.Path() / "boxes.log";
  ::setenv("ZEVAZAV_MESSAGE_LOG", log.c_str(), 1);
  ::testing::internal::CaptureStderr();
  ShowMessageBox("Błąd", "Nie można połączyć z bazą");
  ShowMessageBox("Uwaga", "Druga wiadomość");
  std::string stderr_text = ::testing::internal::GetCapturedStderr();
  std::string expected = "Błąd: Nie można połączyć z bazą\nUwaga: Druga wiadomość\n";
  EXPECT_EQ(Read(log), expected);
  EXPECT_EQ(stderr_text, expected);
}

TEST_F(MessageBoxTest, WithoutALogOrWithAnUnwritableOneTheBoxGoesToStderr) {
  for (const char* setting : {"", "/nonexistent-dir/boxes.log"}) {
    ::setenv("ZEVAZAV_MESSAGE_LOG", setting, 1);
    ::testing::internal::CaptureStderr();
    ShowMessageBox("Info", "tekst");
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
