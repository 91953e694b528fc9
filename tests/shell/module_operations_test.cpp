// The control window's operations on the process's real modules, as the
// process entry hands them to the window.
#include "shell/module_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "target/data_module.h"
#include "tests/shell/control_window_fixture.h"

namespace zv {
namespace {

using test::ControlWindowRunTest;
using test::ControlWindowTest;
using test::LockRow;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(ControlWindowRunTest, LockIsPlacedAndReleasedAndTheConnectionClosedOnTheTargetModule) {
  int key = 0;
  ASSERT_TRUE(operations_.ZalozBlokade(100, kKey, kSession, key));
  EXPECT_THAT(Locks(), ElementsAre(LockRow{key, 100, kKey, kSession}));
  operations_.UsunBlokade(key);
  EXPECT_THAT(Locks(), IsEmpty());
  operations_.CloseTargetConnection();
  EXPECT_FALSE(DM().BazaDanych().Attached());
  EXPECT_FALSE(DM().DbConnected());
}

TEST_F(ControlWindowRunTest, AnotherSessionsLockIsRefusedWithItsKey) {
  const int other = LockAsAnotherSession(44);
  int key = 0;
  EXPECT_FALSE(operations_.ZalozBlokade(100, kKey, kSession, key));
  EXPECT_EQ(key, -other);
  EXPECT_THAT(Locks(), ElementsAre(LockRow{other, 100, kKey, 44}));
}

// Before the entry has made the target module: what needs it raises, and the
// close's steps that only clean up do nothing.
TEST_F(ControlWindowTest, WithoutTheTargetModuleOnlyTheCleanUpIsQuiet) {
  ASSERT_FALSE(DMExists());
  TOpcjeGImp opcje;
  int key = 0;
  EXPECT_THROW(operations_.LoadConfiguration(opcje), Error);
  EXPECT_THROW(operations_.SaveRunFinished(opcje), Error);
  EXPECT_THROW(operations_.ZalozBlokade(100, 1, 1, key), Error);
  EXPECT_NO_THROW(operations_.UsunBlokade(5));
  EXPECT_NO_THROW(operations_.CloseTargetConnection());
}

}  // namespace
}  // namespace zv
