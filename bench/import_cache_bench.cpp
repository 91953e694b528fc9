// The import cache under the load of a large source: filling a kind the way a
// phase does, the lookups of the phases after it, and the single-contractor
// call, which switches its kind to unsorted and back around every store and
// must therefore cost the same whatever the kind already holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/polish_keys.h"
#include "engine/import_cache.h"

namespace zv {
namespace {

constexpr CacheKind kKind = CacheKind::kContractors;

// Keys and a cache filled with them, for one size at a time (a million keys
// take a few hundred megabytes).
struct FilledCache {
  std::size_t size = 0;
  std::vector<std::string> keys;
  std::vector<std::string> other_case_keys;  // the same keys as a later phase spells them
  std::unique_ptr<TImportCache> cache;
};

FilledCache& CacheOfSize(std::size_t size) {
  static FilledCache filled;
  if (filled.size != size) {
    filled = {};
    filled.size = size;
    filled.keys = bench::MixedCaseKeys(size, 1);
    filled.other_case_keys.reserve(size);
    for (const std::string& key : filled.keys) filled.other_case_keys.push_back(bench::OtherCase(key));
    filled.cache = std::make_unique<TImportCache>();
    for (std::size_t i = 0; i < size; ++i) filled.cache->Store(kKind, filled.keys[i], static_cast<int>(i));
    filled.cache->SetSorted(kKind, true);
  }
  return filled;
}

void SetRate(benchmark::State& state, std::int64_t operations) {
  state.SetItemsProcessed(operations);
  state.SetComplexityN(state.range(0));
}

// A whole phase: every key appended while the kind is unsorted, then sorted.
void BM_FillKind(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::vector<std::string>& keys = CacheOfSize(size).keys;
  for (auto _ : state) {
    auto cache = std::make_unique<TImportCache>();
    cache->SetSorted(kKind, false);
    for (std::size_t i = 0; i < size; ++i) cache->Store(kKind, keys[i], static_cast<int>(i));
    cache->SetSorted(kKind, true);
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  SetRate(state, state.iterations() * state.range(0));
}
BENCHMARK(BM_FillKind)
    ->Arg(100'000)
    ->Arg(300'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A later phase finding what an earlier one stored, in another letter case.
void BM_LookupFound(benchmark::State& state) {
  const FilledCache& filled = CacheOfSize(static_cast<std::size_t>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    const CacheLookup found = filled.cache->Lookup(kKind, filled.other_case_keys[i]);
    benchmark::DoNotOptimize(found);
    if (++i == filled.size) i = 0;
  }
  SetRate(state, state.iterations());
}
BENCHMARK(BM_LookupFound)->Arg(100'000)->Arg(300'000)->Arg(1'000'000)->Complexity();

// A key no phase stored (a document whose contractor is not cached yet).
void BM_LookupMissing(benchmark::State& state) {
  const FilledCache& filled = CacheOfSize(static_cast<std::size_t>(state.range(0)));
  std::string key;
  std::size_t i = 0;
  for (auto _ : state) {
    key.clear();
    fmt::format_to(std::back_inserter(key), "Brak Żółtowski {:07}", i++);
    const CacheLookup found = filled.cache->Lookup(kKind, key);
    benchmark::DoNotOptimize(found);
  }
  SetRate(state, state.iterations());
}
BENCHMARK(BM_LookupMissing)->Arg(100'000)->Arg(300'000)->Arg(1'000'000)->Complexity();

// Invoice ids (kind 2): stored and found as decimal keys.
void BM_LookupIntFound(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  TImportCache cache;
  for (std::int64_t id = 1; id <= size; ++id) cache.StoreInt(CacheKind::kInvoices, id, static_cast<int>(id));
  cache.SetSorted(CacheKind::kInvoices, true);
  std::int64_t id = 1;
  for (auto _ : state) {
    const CacheLookup found = cache.LookupInt(CacheKind::kInvoices, id);
    benchmark::DoNotOptimize(found);
    if (++id > size) id = 1;
  }
  SetRate(state, state.iterations());
}
BENCHMARK(BM_LookupIntFound)->Arg(100'000)->Arg(300'000)->Arg(1'000'000)->Complexity();

// The contractors phase in single mode, as the invoice headers call it for a
// contractor not cached yet: look up, switch the kind to unsorted, store,
// switch it back to sorted. Every call adds a new key to a kind of `size` keys.
void BM_SingleContractorCall(benchmark::State& state) {
  TImportCache& cache = *CacheOfSize(static_cast<std::size_t>(state.range(0))).cache;
  static int next_id = 0;  // new keys across the runs of this benchmark
  std::string key;
  for (auto _ : state) {
    key.clear();
    fmt::format_to(std::back_inserter(key), "Nowy Kontrahent Łódź {:07}", ++next_id);
    if (!cache.Lookup(kKind, key).found) {
      cache.SetSorted(kKind, false);
      cache.Store(kKind, key, next_id);
      cache.SetSorted(kKind, true);
    }
  }
  SetRate(state, state.iterations());
}
BENCHMARK(BM_SingleContractorCall)->Arg(100'000)->Arg(300'000)->Arg(1'000'000)->Complexity();

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
