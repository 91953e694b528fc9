// The contractors phase as a run makes it, over 100000 generated contractors:
// the whole KONTRAH table read from the SQL Server stand-in in one result, one
// call of SP_IMPORTUJKONTRAHENTA per row and one of SP_IMPORTKONTAKTY per
// contact person into a CRM database of its own on the private Firebird
// server, a commit every 2000 rows. Once into an empty CRM (every row new),
// once again over the same rows (every row unchanged); and the
// single-contractor import a later phase asks for, one uncached code at a time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_dataset.h"
#include "bench/stage_bench.h"
#include "source/open_timed.h"
#include "stages/contractors.h"
#include "target/transaction_helpers.h"
#include "tests/support/stage_call.h"
#include "tests/support/standin_server.h"

namespace zv {
namespace {

constexpr int kContractors = 100'000;
constexpr int kSingleCalls = 2'000;

// A contractors-only dataset, generated once beside the bench-size one.
test::StandinServer& Source() {
  static test::StandinServer standin(test::SourceDataset::File([] {
    const char* dir = std::getenv("ZEVAZAV_BENCH_DATA");
    dataset::DatasetOptions options;
    options.contractors = kContractors;
    options.goods = 10;
    options.invoices = 10;
    options.warehouse_docs = 10;
    return bench::GeneratedDataset(dir && *dir ? dir : ZV_BENCH_DATA_DIR, "fppcs-contractors-100k", options);
  }()));
  return standin;
}

// A CRM database of its own and an import thread whose configuration runs
// the contractors with their contact persons, without detailed logging.
std::unique_ptr<test::StageCall> FreshCall() {
  TOpcjeGImp options = Source().Configuration();
  options.IdKonfImport = 1;
  options.WersjaZrodla = 1;
  options.IdOperatora = 1;
  options.IdOddzialu = 1;
  options.OpcjeImportu = (1 << 2) | (1 << 3);
  options.ImportKontrahentow = true;
  options.ImportKontaktow = true;
  return bench::FreshStageCall(options);
}

bool RunPhase(benchmark::State& state, test::StageCall& call) {
  stages::ImportContractors(call.Context(), "");
  return bench::StageRanThrough(state, call);
}

void SetRate(benchmark::State& state, const char* unit, double count) {
  state.counters[unit] = benchmark::Counter(count, benchmark::Counter::kIsRate);
}

void BM_ContractorsPhaseNew(benchmark::State& state) {
  double rows = 0;
  try {
    for (auto _ : state) {
      state.PauseTiming();
      const std::unique_ptr<test::StageCall> call = FreshCall();
      state.ResumeTiming();
      if (!RunPhase(state, *call)) break;
      rows += kContractors;
      state.PauseTiming();
      state.counters["contacts"] = static_cast<double>(call->Database().Integer("SELECT COUNT(*) FROM KONTAKTY"));
      state.ResumeTiming();
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  SetRate(state, "rows/s", rows);
}
BENCHMARK(BM_ContractorsPhaseNew)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_ContractorsPhaseUnchanged(benchmark::State& state) {
  double rows = 0;
  try {
    const std::unique_ptr<test::StageCall> call = FreshCall();
    if (!RunPhase(state, *call)) return;
    for (auto _ : state) {
      if (!RunPhase(state, *call)) break;
      rows += kContractors;
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  SetRate(state, "rows/s", rows);
}
BENCHMARK(BM_ContractorsPhaseUnchanged)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A later phase asking for contractors the run has not cached yet: each call
// one source query for one code and its procedure calls, inside the caller's
// unit of work.
void BM_SingleContractor(benchmark::State& state) {
  double calls = 0;
  try {
    const std::unique_ptr<test::StageCall> call = FreshCall();
    SourceQuery& codes = call->PageQuery();
    codes.SetSql(fmt::format("SELECT TOP {} K_KOD FROM KONTRAH ORDER BY K_KOD", kSingleCalls));
    OpenTimed(codes, false, "", call->Thread());
    std::vector<std::string> wanted;
    for (codes.First(); !codes.Eof(); codes.Next()) wanted.push_back(codes.FieldByName("K_KOD").AsString());
    codes.Close();
    for (auto _ : state) {
      StartTrans(call->Crm().Transaction(), "bench");
      for (const std::string& code : wanted) {
        if (stages::ImportContractors(call->Context(), code) <= 0) throw std::runtime_error("no id for " + code);
        ++calls;
      }
      CommitTrans(call->Crm().Transaction(), "bench");
      if (!bench::StageRanThrough(state, *call)) break;
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  SetRate(state, "calls/s", calls);
}
BENCHMARK(BM_SingleContractor)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
