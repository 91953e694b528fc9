// The trade documents of an import run as the import thread makes them: the
// invoice headers, their items and payments and the removal pass, over a
// generated source of 22000 sales documents with more than 100000 items, into
// a CRM database of its own on the private Firebird server. Once into an empty
// CRM (everything new, contractors and products imported on the spot), once
// again over the same documents (everything unchanged). Each stage's own speed
// line is reported as its rows/s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/stage_bench.h"
#include "platform/datetime.h"
#include "tests/support/stage_run.h"
#include "tools/fppcs-dataset/dataset_options.h"

namespace zv {
namespace {

struct Stage {
  const char* title;
  const char* name;
};
constexpr Stage kStages[] = {{"Import nagłówków faktur...", "headers"},
                             {"Import elementów faktur...", "items"},
                             {"Import zapisów księgowych do faktur...", "payments"}};

dataset::DatasetOptions Source() {
  dataset::DatasetOptions options = dataset::PresetOptions("small");
  options.seed = 3;
  options.contractors = 2000;
  options.goods = 5000;
  options.invoices = 22000;
  options.warehouse_docs = 0;
  options.items_min = 2;
  options.items_max = 9;
  options.months = 2;
  options.reference_date = EncodeDate(2024, 3, 31);
  return options;
}

// A CRM database of its own with the retail sales' contractor, and a run of
// the trade documents over the whole source; the private server started once.
std::unique_ptr<test::StageRun> FreshRun() {
  bench::StartFirebirdServer();
  auto run = std::make_unique<test::StageRun>(Source());
  run->SetRunLimit(std::chrono::seconds(3600));
  run->CrmSql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY) VALUES (900000, 'DETALICZNY')");
  TOpcjeGImp& options = run->Options();
  options.ImportDokHandlowych = true;
  options.NazwaSkrotKon = "DETALICZNY";
  const DateTimeParts today = DecodeDateTime(Today());
  options.OkresAnalizy = today.year * 12 + today.month - (2024 * 12 + 1) + 1;  // from December 2023
  options.IdOddzialu = 1;
  options.IdKonfImport = 1;
  return run;
}

// One run; false (the benchmark skipped) when it did not run through.
bool RunOnce(benchmark::State& state, test::StageRun& run) {
  run.Run();
  const auto errors = run.Errors();
  if (errors.empty() && run.EndReport() == 0) return true;
  state.SkipWithError(errors.empty() ? "the run was interrupted" : errors.front().c_str());
  return false;
}

// Each stage's rows (the stage total's first figure and the rest, summed) and
// its own speed line.
void SetCounters(benchmark::State& state, test::StageRun& run) {
  const std::vector<std::string> lines = run.StatusLines();
  for (const Stage& stage : kStages) {
    auto line = std::find(lines.begin(), lines.end(), stage.title);
    while (line != lines.end() && !line->starts_with("  Nowych: ")) ++line;
    if (line == lines.end()) continue;
    double rows = 0;
    for (std::size_t at = line->find(": "); at != std::string::npos; at = line->find(": ", at + 2))
      rows += std::stod(line->substr(at + 2));
    state.counters[stage.name] = rows;
    if (++line != lines.end() && line->ends_with(" dokumentów/s"))
      state.counters[std::string(stage.name) + "/s"] = std::stod(*line);
  }
  state.counters["crm items"] = static_cast<double>(std::stol(run.Column("SELECT COUNT(*) FROM FAKDETAIL").at(0)));
}

void BM_InvoiceRunNew(benchmark::State& state) {
  try {
    for (auto _ : state) {
      state.PauseTiming();
      const std::unique_ptr<test::StageRun> run = FreshRun();
      state.ResumeTiming();
      if (!RunOnce(state, *run)) break;
      state.PauseTiming();
      SetCounters(state, *run);
      state.ResumeTiming();
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_InvoiceRunNew)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_InvoiceRunUnchanged(benchmark::State& state) {
  try {
    const std::unique_ptr<test::StageRun> run = FreshRun();
    if (!RunOnce(state, *run)) return;
    for (auto _ : state)
      if (!RunOnce(state, *run)) break;
    SetCounters(state, *run);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_InvoiceRunUnchanged)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
