/*
 * Drives TImportCache through scenarios: each one is a list of steps run in order on a fresh
 * cache, where stores and sort switches change it and lookups compare the found flag and the value
 * against the step. The scenarios cover case-insensitive matching including Polish letters,
 * independent kinds, the first stored value winning for a duplicate key whether the kind is sorted
 * or not, integer keys as unpadded decimal text shared with text keys, and repeated sort
 * switching. Two plain tests add the range check on kinds and a large run of single-record stores.
 */
#include "engine/import_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zv {
namespace {

// One call on the cache; lookups carry the answer they must give.
struct Step {
  // Only kLookup and kLookupInt compare results; the other ops only change the cache.
  enum Op { kStore, kStoreInt, kSortOn, kSortOff, kLookup, kLookupInt } op;
  int kind = 0;
  std::string key;
  std::int64_t int_key = 0;
  // Misses sets -1 here, so a miss must report value -1 as well as found false.
  int value = 0;  // stored value, or the expected value of a lookup
  bool found = false;
};

// The braces follow the field order op, kind, key, int_key, value, found.
Step Store(int kind, std::string key, int value) { return {Step::kStore, kind, std::move(key), 0, value, false}; }
Step StoreInt(int kind, std::int64_t key, int value) { return {Step::kStoreInt, kind, {}, key, value, false}; }
Step Sorted(int kind, bool on) { return {on ? Step::kSortOn : Step::kSortOff, kind, {}, 0, 0, false}; }
Step Finds(int kind, std::string key, int value) { return {Step::kLookup, kind, std::move(key), 0, value, true}; }
Step Misses(int kind, std::string key) { return {Step::kLookup, kind, std::move(key), 0, -1, false}; }
Step FindsInt(int kind, std::int64_t key, int value) { return {Step::kLookupInt, kind, {}, key, value, true}; }
Step MissesInt(int kind, std::int64_t key) { return {Step::kLookupInt, kind, {}, key, -1, false}; }

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

// Lets gtest print a scenario by its name in failure messages.
std::ostream& operator<<(std::ostream& os, const Scenario& s) { return os << s.name; }

class ImportCacheScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(ImportCacheScenario, AnswersEveryLookupAsExpected) {
  TImportCache cache;
  int index = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    // Only lookups fill got; the store and sort cases continue to the next step before the checks.
    CacheLookup got;
    // Steps keep the kind as a plain int so scenarios can use raw numbers such as 13.
    const auto kind = static_cast<CacheKind>(step.kind);
    switch (step.op) {
      case Step::kStore: cache.Store(kind, step.key, step.value); continue;
      case Step::kStoreInt: cache.StoreInt(kind, step.int_key, step.value); continue;
      case Step::kSortOn: cache.SetSorted(kind, true); continue;
      case Step::kSortOff: cache.SetSorted(kind, false); continue;
      case Step::kLookup: got = cache.Lookup(kind, step.key); break;
      case Step::kLookupInt: got = cache.LookupInt(kind, step.int_key); break;
    }
    EXPECT_EQ(got.found, step.found);
    EXPECT_EQ(got.value, step.value);
  }
}

// The last argument names each instance after its scenario, so scenario names must be unique and
// usable as test names.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ImportCacheScenario,
    ::testing::Values(
        Scenario{"LookupIgnoresAsciiCase", {Store(1, "ABC", 7), Finds(1, "abc", 7), Finds(1, "aBc", 7)}},
        Scenario{
            "LookupIgnoresPolishCase",
            {Store(1, "ŻÓŁĆ ĄĘŚŃŹ", 3), Finds(1, "żółć ąęśńź", 3), Finds(1, "Żółć ĄęŚńŹ", 3), Misses(1, "zolc aesnz")}},
        Scenario{"KindNeverFilledMissesEverything",
                 {Store(0, "A", 1), Misses(5, "A"), Misses(5, ""), MissesInt(5, 0), Misses(13, "A")}},
        Scenario{"KindsAreIndependent",
                 {Store(0, "K", 10), Store(1, "K", 11), Store(13, "K", 23), Finds(0, "K", 10), Finds(1, "k", 11),
                  Finds(13, "K", 23), Misses(2, "K")}},
        Scenario{"UnsortedDuplicateNeverReturned",
                 {Store(2, "X", 1), Store(2, "x", 2), Finds(2, "X", 1), Finds(2, "x", 1)}},
        Scenario{"SortedStoreOfExistingKeyKeepsFirst",
                 {Store(2, "X", 1), Sorted(2, true), Store(2, "X", 2), Store(2, "x", 3), Finds(2, "X", 1)}},
        Scenario{
            "DuplicatesStoredBeforeSortingStillGiveFirst",
            {Store(13, "FV 1/2024", 100), Store(13, "fv 1/2024", 200), Sorted(13, true), Finds(13, "FV 1/2024", 100)}},
        Scenario{"SortedKindTakesNewKeys",
                 {Store(0, "B", 2), Sorted(0, true), Store(0, "A", 1), Store(0, "C", 3), Finds(0, "A", 1),
                  Finds(0, "B", 2), Finds(0, "c", 3)}},
        Scenario{"LookupIntFindsStoreInt", {StoreInt(12, 5, 500), FindsInt(12, 5, 500), Finds(12, "5", 500)}},
        Scenario{"LookupIntFindsTextStore", {Store(12, "5", 501), FindsInt(12, 5, 501), MissesInt(12, 50)}},
        Scenario{"IntKeysAreDecimalWithoutPadding",
                 {StoreInt(12, -3, 1), StoreInt(12, 2147483648LL, 2), Finds(12, "-3", 1), Finds(12, "2147483648", 2),
                  Misses(12, "05"), MissesInt(12, 3)}},
        Scenario{"TextWithPaddingIsAnotherKey", {Store(2, "05", 9), MissesInt(2, 5), Misses(2, "5 ")}},
        Scenario{"StoreIntOfExistingTextKeyKeepsFirst", {Store(12, "7", 70), StoreInt(12, 7, 71), FindsInt(12, 7, 70)}},
        Scenario{"EmptyKeyIsAKey", {Store(1, "", 4), Finds(1, "", 4), Misses(1, " ")}},
        Scenario{"StoredMinusOneIsFound", {Store(0, "M", -1), Finds(0, "M", -1)}},
        Scenario{"SwitchingContractorsKindKeepsEverything",
                 {Sorted(1, false), Store(1, "KOWALSKI", 1), Sorted(1, true), Sorted(1, false), Store(1, "NOWAK", 2),
                  Store(1, "KOWALSKI", 9), Sorted(1, true), Sorted(1, false), Sorted(1, true), Store(1, "nowak", 8),
                  Finds(1, "kowalski", 1), Finds(1, "NOWAK", 2), Sorted(1, false), Finds(1, "Kowalski", 1),
                  Misses(1, "WIŚNIEWSKI")}}),
    [](const ::testing::TestParamInfo<Scenario>& param_info) { return std::string(param_info.param.name); });

// -1 and kKinds lie just outside the valid range and throw, while kKinds - 1 is valid and, never
// filled, simply misses.
TEST(ImportCache, KindOutsideRangeIsRefused) {
  TImportCache cache;
  for (auto kind : {static_cast<CacheKind>(-1), static_cast<CacheKind>(TImportCache::kKinds)}) {
    EXPECT_THROW(cache.Store(kind, "A", 1), std::out_of_range);
    EXPECT_THROW(cache.Lookup(kind, "A"), std::out_of_range);
    EXPECT_THROW(cache.SetSorted(kind, true), std::out_of_range);
  }
  EXPECT_FALSE(cache.Lookup(static_cast<CacheKind>(TImportCache::kKinds - 1), "A").found);
}

// The contractors phase switches its kind on every single-record call; a run
// with many of them must still find every record stored so far.
TEST(ImportCache, ManySingleRecordCallsKeepEveryEntry) {
  TImportCache cache;
  // Each of the 20000 stores is made between turning sorting off and on again.
  constexpr int kRecords = 20000;
  for (int i = 0; i < kRecords; ++i) {
    cache.SetSorted(CacheKind::kContractors, false);
    cache.Store(CacheKind::kContractors, "KH" + std::to_string(i), i);
    cache.SetSorted(CacheKind::kContractors, true);
  }
  // Samples every 997th record, i = 0, 997, ... 19940, which is 21 lookups with keys in lower
  // case.
  for (int i = 0; i < kRecords; i += 997) {
    const auto hit = cache.Lookup(CacheKind::kContractors, "kh" + std::to_string(i));
    EXPECT_TRUE(hit.found);
    EXPECT_EQ(hit.value, i);
  }
}

}  // namespace
}  // namespace zv
