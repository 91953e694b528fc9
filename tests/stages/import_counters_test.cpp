#include "stages/import_counters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zv {
namespace {

using ::testing::ElementsAre;

TEST(ImportCounters, StartAtZero) { EXPECT_THAT(ImportCounters{}.slot, ElementsAre(0, 0, 0, 0, 0)); }

TEST(ClearCounters, ZeroesEverySlot) {
  ImportCounters counters{{5, -1, 7, 2147483647, 3}};
  ClearCounters(counters);
  EXPECT_THAT(counters.slot, ElementsAre(0, 0, 0, 0, 0));
}

TEST(AddCounters, AddsEachSlotIntoTheSameSlotAndLeavesThePage) {
  ImportCounters total{{1, 2, 3, 4, 5}};
  const ImportCounters page{{10, 0, 30, 0, 50}};
  AddCounters(total, page);
  EXPECT_THAT(total.slot, ElementsAre(11, 2, 33, 4, 55));
  EXPECT_THAT(page.slot, ElementsAre(10, 0, 30, 0, 50));
  AddCounters(total, page);
  EXPECT_THAT(total.slot, ElementsAre(21, 2, 63, 4, 105));
}

// A stage adds each page into its totals and clears the page for the next one.
TEST(AddCounters, PagesClearedBetweenAddsSumUp) {
  ImportCounters total, page;
  for (int rows : {3, 0, 4}) {
    ClearCounters(page);
    for (int i = 0; i < rows; ++i) ++page.slot[0];
    page.slot[4] = rows;
    AddCounters(total, page);
  }
  EXPECT_THAT(total.slot, ElementsAre(7, 0, 0, 0, 7));
}

}  // namespace
}  // namespace zv
