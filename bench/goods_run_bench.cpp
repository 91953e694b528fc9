// The goods phase as a run makes it, over the 100000 goods of the bench-size
// dataset: pages of 10000 read from the SQL Server stand-in, one prepared
// SP_IMPORTUJTOWAR call per product into a CRM database of its own on the
// private Firebird server, a commit every 2000 rows. Once into an empty CRM
// (every product new), once again over the same goods (every product
// unchanged). Compare the rate with target_call_bench, the calls alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_dataset.h"
#include "bench/stage_bench.h"
#include "stages/goods.h"
#include "tests/support/stage_call.h"
#include "tests/support/standin_server.h"

namespace zv {
namespace {

test::StandinServer& Source() {
  static test::StandinServer standin(test::SourceDataset::File([] {
    const char* dir = std::getenv("ZEVAZAV_BENCH_DATA");
    return bench::BenchDataset(dir && *dir ? dir : ZV_BENCH_DATA_DIR);
  }()));
  return standin;
}

// A CRM database of its own and an import thread whose configuration runs
// the goods, without detailed logging.
std::unique_ptr<test::StageCall> FreshCall() {
  TOpcjeGImp options = Source().Configuration();
  options.IdKonfImport = 1;
  options.WersjaZrodla = 1;
  options.IdOperatora = 1;
  options.IdOddzialu = 1;
  options.DodatkoweOpcje = 127;
  options.OpcjeImportu = 1 << 1;
  options.ImportTowarow = true;
  return bench::FreshStageCall(options);
}

// One whole phase; false (the benchmark skipped) when it did not run through.
bool RunPhase(benchmark::State& state, test::StageCall& call) {
  stages::ImportGoods(call.Context(), "");
  return bench::StageRanThrough(state, call);
}

double Products(test::StageCall& call) {
  return static_cast<double>(call.Database().Integer("SELECT COUNT(*) FROM TOWARY"));
}

void SetRate(benchmark::State& state, double products) {
  state.counters["products"] = products;
  state.counters["rows/s"] =
      benchmark::Counter(products * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GoodsPhaseNew(benchmark::State& state) {
  double products = 0;
  try {
    for (auto _ : state) {
      state.PauseTiming();
      const std::unique_ptr<test::StageCall> call = FreshCall();
      state.ResumeTiming();
      if (!RunPhase(state, *call)) break;
      state.PauseTiming();
      products = Products(*call);
      state.ResumeTiming();
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  SetRate(state, products);
}
BENCHMARK(BM_GoodsPhaseNew)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_GoodsPhaseUnchanged(benchmark::State& state) {
  double products = 0;
  try {
    const std::unique_ptr<test::StageCall> call = FreshCall();
    if (!RunPhase(state, *call)) return;
    for (auto _ : state)
      if (!RunPhase(state, *call)) break;
    products = Products(*call);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  SetRate(state, products);
}
BENCHMARK(BM_GoodsPhaseUnchanged)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
