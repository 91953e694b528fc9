/*
 * Checks the parts a log file name is built from: a prefix chosen by a numeric code, the directory
 * with exactly one trailing delimiter, a branch part present only for branch numbers zero or
 * above, and a timestamp to the minute.
 */
#include "engine/run_log_files.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(LogFilePrefix, EveryKnownCodeAndTheRest) {
  // Codes 0, 3, 210 and -205 are not among the known ones and all fall back to "nieznany_"; 1 and
  // 2 share one prefix.
  const std::pair<int, const char*> table[] = {
      {1, "do_bufora_"},  {2, "do_bufora_"},  {10, "z_bufora_"},   {100, "fakt_"},  {200, "optima_"},
      {201, "symfonia_"}, {202, "subiekt5_"}, {203, "subiektGT_"}, {204, "WFMAG_"}, {205, "FPPCS_"},
      {206, "FPP_"},      {207, "XL_"},       {208, "RaksSQL_"},   {209, "Enova_"}, {0, "nieznany_"},
      {3, "nieznany_"},   {210, "nieznany_"}, {-205, "nieznany_"}};
  for (const auto& [code, prefix] : table) EXPECT_EQ(LogFilePrefix(code), prefix) << code;
}

TEST(LogDirectory, AppendsTheDelimiterOnce) {
  EXPECT_EQ(LogDirectory("/var/log/imp"), "/var/log/imp/");
  EXPECT_EQ(LogDirectory("/var/log/imp/"), "/var/log/imp/");
  EXPECT_EQ(LogDirectory("logi"), "logi/");
}

TEST(BranchPart, OnlyForBranchZeroOrMore) {
  EXPECT_EQ(BranchPart(-1), "");
  EXPECT_EQ(BranchPart(-7), "");
  EXPECT_EQ(BranchPart(0), "ODDZIAL#0_");
  EXPECT_EQ(BranchPart(12), "ODDZIAL#12_");
}

TEST(LogFileTimestamp, YearMonthDayHourMinute) {
  // Seconds and milliseconds are dropped, and every field is zero-padded to its width.
  EXPECT_EQ(LogFileTimestamp(EncodeDateTime({2024, 3, 5, 14, 7, 9, 500})), "2024-03-05_14.07");
  EXPECT_EQ(LogFileTimestamp(EncodeDateTime({2025, 12, 31, 0, 59, 0, 0})), "2025-12-31_00.59");
}

}  // namespace
}  // namespace zv
