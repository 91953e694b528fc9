// The contractors phase over 100000 generated contractors, as a run makes it:
// the whole KONTRAH table read through the SQL Server stand-in, one call of the
// CRM's contractor procedure per row and one of its contact procedure per
// contact person, a commit every 2000 rows. Once into an empty CRM database
// (every row new), once over the same data again (every row unchanged); and
// the single-contractor import a later phase asks for, one uncached code at a
// time. Each run on a CRM database of its own on the private Firebird server.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_dataset.h"
#include "engine/import_cache.h"
#include "engine/stage_context.h"
#include "source/dm_import_fppcs.h"
#include "source/source_query.h"
#include "stages/contractors.h"
#include "target/transaction_helpers.h"
#include "tests/stages/crm_target.h"
#include "tests/support/standin_server.h"

namespace zv {
namespace {

constexpr int kContractors = 100'000;
constexpr int kSingleCalls = 2'000;

// A run log and hooks that keep nothing: what is measured is the phase's own
// work, not the CRM's window.
class QuietLog : public StageLog {
 public:
  void AddLog(const std::string&) override {}
  void AddLogOnly(const std::string&) override {}
  void AddDetail(const std::string&) override {}
  void AddRejection(const std::string&) override { ++rejections; }
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void ProgressStart(int, int) override {}
  void ProgressStep() override { ++rows; }
  bool Terminated() const override { return terminated; }
  void Terminate() override { terminated = true; }

  long rows = 0;
  long rejections = 0;
  bool terminated = false;
  std::vector<std::string> errors;
};

class QuietHooks : public StageHooks {
 public:
  HookAnswer RunBeforeHook(int) override { return {}; }
  HookAnswer RunAfterHook(int) override { return {}; }
};

// The contractors-only dataset: generated once beside the bench dataset.
std::string ContractorsDataset() {
  const char* dir = std::getenv("ZEVAZAV_BENCH_DATA");
  dataset::DatasetOptions options;
  options.contractors = kContractors;
  options.goods = 10;
  options.invoices = 10;
  options.warehouse_docs = 10;
  return bench::GeneratedDataset(dir && *dir ? dir : ZV_BENCH_DATA_DIR, "fppcs-contractors-100k", options);
}

test::StandinServer& Standin() {
  static test::StandinServer standin(test::SourceDataset::File(ContractorsDataset()));
  return standin;
}

// Starts the private server once (nothing happens when it runs already).
void StartFirebird() {
  static const bool started = [] {
    const std::string start = fmt::format("'{}/scripts/firebird-server' start", ZV_SOURCE_DIR);
    return std::system(start.c_str()) == 0;
  }();
  if (!started) throw std::runtime_error("scripts/firebird-server start failed");
}

// A fresh CRM database, the target and source modules, and a stage context
// with contractors and contact persons enabled.
struct Phase {
  test::CrmTarget target;
  TDM& crm = target.Crm();
  TDMImportFPPCS source;
  std::vector<std::unique_ptr<SourceQuery>> queries;
  QuietLog log;
  QuietHooks hooks;
  TOpcjeGImp options;
  TImportCache cache;
  RunState run;

  Phase() {
    options = Standin().Configuration();
    source.ConnectFPPCS(options);
    for (int i = 0; i < 4; ++i) queries.push_back(source.NewQuery());
    options.ImportKontrahentow = true;
    options.ImportKontaktow = true;
    options.WersjaZrodla = 1;
    options.IdOperatora = 1;
    options.IdOddzialu = 1;
  }

  StageContext Context() {
    return StageContext{log, hooks, options, cache, crm, {*queries[0], *queries[1], *queries[2], *queries[3]}, run};
  }

  // The whole phase; the rows it read.
  long ImportAll() {
    log.rows = 0;
    StageContext context = Context();
    stages::ImportContractors(context, "");
    if (!log.errors.empty()) throw std::runtime_error(log.errors.front() + " " + log.errors.back());
    return log.rows;
  }
};

// Every row new (arg 0), or every row found unchanged after an untimed first pass (arg 1).
void BM_ContractorsPhase(benchmark::State& state) {
  const bool unchanged = state.range(0) != 0;
  long rows = 0;
  try {
    StartFirebird();
    for (auto _ : state) {
      state.PauseTiming();
      auto phase = std::make_unique<Phase>();
      if (unchanged) phase->ImportAll();
      state.ResumeTiming();
      rows += phase->ImportAll();
      state.PauseTiming();
      phase.reset();
      state.ResumeTiming();
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ContractorsPhase)
    ->ArgName("unchanged")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A later phase asking for contractors the run has not cached yet: each call
// one source query for one code and its procedure calls, inside the caller's
// unit of work.
void BM_SingleContractor(benchmark::State& state) {
  long calls = 0;
  try {
    StartFirebird();
    auto phase = std::make_unique<Phase>();
    // The first codes of the table, as the source gives them.
    SourceQuery& codes = *phase->queries[0];
    codes.SetSql(fmt::format("SELECT TOP {} K_KOD FROM KONTRAH ORDER BY K_KOD", kSingleCalls));
    codes.Open();
    codes.FetchAll();
    std::vector<std::string> wanted;
    for (codes.First(); !codes.Eof(); codes.Next()) wanted.push_back(codes.FieldByName("K_KOD").AsString());
    codes.Close();
    for (auto _ : state) {
      StartTrans(phase->crm.Transaction(), "bench");
      StageContext context = phase->Context();
      for (const std::string& code : wanted) {
        if (stages::ImportContractors(context, code) <= 0) throw std::runtime_error("no id for " + code);
        ++calls;
      }
      CommitTrans(phase->crm.Transaction(), "bench");
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SingleContractor)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
