// Whole import runs of the warehouse documents, as the import thread makes
// them: the removal of items deleted at the source, the headers and the items
// (over 100000 of them, each product brought in by the single-product import
// on first use), read in pages of 10000 from the SQL Server stand-in and
// written by one prepared procedure call per row into a CRM database of its
// own on the private Firebird server. Once into an empty CRM (everything new),
// once again over the same documents (everything unchanged, every CRM item
// examined by the removal), with the index statistics of a database in use.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "platform/datetime.h"
#include "tests/support/stage_run.h"
#include "tools/fppcs-dataset/dataset_options.h"

namespace zv {
namespace {

// About 20000 documents of 1 to 10 items, dated over the last year.
dataset::DatasetOptions WarehouseDataset() {
  dataset::DatasetOptions options = dataset::PresetOptions("bench");
  options.contractors = 1000;
  options.goods = 5000;
  options.invoices = 0;
  options.warehouse_docs = 20000;
  options.items_max = 10;
  options.months = 12;
  options.reference_date = Today() - 1;
  return options;
}

// A CRM database and a dataset of their own, a run of the warehouse phases
// over the whole dataset; the private server started once.
std::unique_ptr<test::StageRun> FreshRun() {
  static const bool started = [] {
    const std::string start = fmt::format("'{}/scripts/firebird-server' start", ZV_SOURCE_DIR);
    return std::system(start.c_str()) == 0;
  }();
  if (!started) throw std::runtime_error("scripts/firebird-server start failed");
  auto run = std::make_unique<test::StageRun>(WarehouseDataset());
  run->Options().ImportDokMagazynowych = true;
  run->Options().OkresAnalizy = 13;  // from the first day of the month 13 months back
  run->SetRunLimit(std::chrono::minutes(30));
  return run;
}

// The index statistics of a CRM database in use. Those of the reference
// database stay as they were when it was created empty, and with them
// Firebird reads the key map through the wrong index once it is large.
void RefreshIndexStatistics(test::StageRun& run) {
  run.CrmSql(
      "EXECUTE BLOCK AS\n"
      "DECLARE name VARCHAR(63);\n"
      "BEGIN\n"
      "  FOR SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 INTO :name DO\n"
      "    EXECUTE STATEMENT 'SET STATISTICS INDEX ' || name;\n"
      "END");
}

// One run; false (the benchmark skipped) when it did not complete.
bool RunOnce(benchmark::State& state, test::StageRun& run) {
  run.Run();
  const auto errors = run.Errors();
  if (run.EndReport() == 0 && errors.empty()) return true;
  state.SkipWithError(errors.empty() ? "the run was interrupted" : errors.front().c_str());
  return false;
}

void SetRate(benchmark::State& state, test::StageRun& run) {
  const double items = static_cast<double>(run.Crm().Integer("SELECT COUNT(*) FROM MAGDETAIL"));
  state.counters["items"] = items;
  state.counters["documents"] = static_cast<double>(run.Crm().Integer("SELECT COUNT(*) FROM MAGHEAD"));
  state.counters["rows/s"] =
      benchmark::Counter(items * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WarehouseRunNew(benchmark::State& state) {
  try {
    std::unique_ptr<test::StageRun> run;
    for (auto _ : state) {
      state.PauseTiming();
      run = FreshRun();
      state.ResumeTiming();
      if (!RunOnce(state, *run)) return;
    }
    SetRate(state, *run);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_WarehouseRunNew)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_WarehouseRunUnchanged(benchmark::State& state) {
  try {
    const std::unique_ptr<test::StageRun> run = FreshRun();
    if (!RunOnce(state, *run)) return;
    RefreshIndexStatistics(*run);
    for (auto _ : state)
      if (!RunOnce(state, *run)) return;
    SetRate(state, *run);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_WarehouseRunUnchanged)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
