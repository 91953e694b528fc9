// What sending the import procedures' calls several per statement saves, over
// loopback TCP and over a loopback link made slower by a relay that delays
// each direction 0.5 ms (as a LAN between the importer and the CRM's server):
//
//   BM_GoodsCalls    SP_IMPORTUJTOWAR alone, 2000 new products: the one-call
//                    loop of the component (pack 0), and fb::PackedProcedure
//                    with packs of 1 to 50 calls;
//   BM_Phase         the importer's phases in a whole run (tests/support/stage_run.h)
//                    over a generated dataset: goods, contractors with their
//                    contact persons, and the documents (invoices with their
//                    items and payments, the warehouse) in the run that brings
//                    the goods and contractors before them; timed from the
//                    phase's report to the run's end; ZEVAZAV_CALLS_PER_PACK
//                    1 against 32;
//   BM_RawPhase      the same phase's calls, recorded by the CRM database in
//                    such a run, made again by a loop of nothing else, one
//                    call per statement prepared once (bench/raw/replay.h):
//                    the rate a one-call loop reaches for the phase's rows.
//
// Each case on a CRM database of its own on the private Firebird server.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/raw/replay.h"
#include "bench/stage_bench.h"
#include "platform/control_messages.h"
#include "target/packed_procedure.h"
#include "target/stored_procedure.h"
#include "target/transaction.h"
#include "tests/support/firebird_database.h"
#include "tests/support/recorded_calls.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stage_run.h"
#include "tests/support/tcp_relay.h"
#include "tools/fppcs-dataset/dataset_options.h"

namespace zv {
namespace {

constexpr int kCalls = 2000;
constexpr auto kLinkDelay = std::chrono::microseconds(500);

std::string Env(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// The private server reached straight, or, with a delay, through a relay:
// while it lives every connection the test support makes goes its way.
class ServerRoute {
 public:
  explicit ServerRoute(std::chrono::microseconds delay) {
    bench::StartFirebirdServer();
    if (delay.count() == 0) return;
    const std::string port = Env("ZEVAZAV_FB_PORT", "3051");
    relay_.emplace(std::stoi(port));
    relay_->SetDelay(delay);
    // The server's files stay where they are when the port changes.
    root_.emplace("ZEVAZAV_FB_ROOT", Env("ZEVAZAV_FB_ROOT", "/tmp/zevazav-firebird-" + port));
    port_.emplace("ZEVAZAV_FB_PORT", std::to_string(relay_->Port()));
  }

 private:
  std::optional<test::TcpRelay> relay_;
  std::optional<test::ScopedEnv> root_;
  std::optional<test::ScopedEnv> port_;
};

// The inputs of one new product, by name as the goods writer sets them.
void SetProduct(fb::StoredProcedure& sp, int serial) {
  const std::string code = fmt::format("B{:07}", serial);
  sp.Param("AIDSYSTEM").SetInteger(7);
  for (const char* name : {"AIDTABELITOWARY", "AIDTABELITOWARYZEW"}) sp.Param(name).SetInteger(42);
  sp.Param("AIDTOWARZEW").SetString(code);
  sp.Param("ANUMERDOKZEW").SetString(code);
  sp.Param("ASKROTNAZWY").SetString(code);
  sp.Param("ANAZWA").SetString(fmt::format("Wkręt do drewna ocynkowany {}", serial));
  sp.Param("AWERSJAZRODLA").SetInteger(1);
  sp.Param("AIDOPERATORA").SetInteger(1);
  sp.Param("AIDODDZIALU").SetInteger(1);
  for (const char* name : {"ACENA0", "ACENA1", "ACENA2", "ACENA3", "ACENAZAKUPU", "AILOSC"})
    sp.Param(name).SetFloat(serial % 1000 + 0.5);
  sp.Param("AGRUPATOWAROWA").SetString("NARZĘDZIA");
  sp.Param("AVAT").SetString("23%");
  sp.Param("AJM").SetString("szt");
  sp.Param("AMODYFIKATOR").SetString("");
  sp.Param("AOPCJE_TOWARYWSZYSTKIEDANE").SetInteger(1);
}

// state.range(0): calls per pack, 0 for the component's own loop; range(1): the link's delay in µs.
void BM_GoodsCalls(benchmark::State& state) {
  const ServerRoute route{std::chrono::microseconds(state.range(1))};
  std::size_t statements = 0;
  for (auto _ : state) {
    state.PauseTiming();
    test::CrmDatabase db;
    fb::Connection connection;
    connection.Attach(db.Name(), test::Sysdba());
    fb::Transaction transaction(connection);
    fb::StoredProcedure sp(connection, transaction, "SP_IMPORTUJTOWAR");
    std::optional<fb::PackedProcedure> packed;
    if (state.range(0) > 0) packed.emplace(sp, static_cast<std::size_t>(state.range(0)));
    const auto done = [](std::size_t, const std::vector<fb::Value>&) {};
    sp.Prepare();
    state.ResumeTiming();
    transaction.Start();
    for (int serial = 1; serial <= kCalls; ++serial) {
      SetProduct(sp, serial);
      if (!packed) {
        sp.Execute();
      } else {
        packed->Take();
        if (packed->Full()) packed->Send(done);
      }
      if (serial % 2000 == 0) {
        if (packed) packed->Send(done);
        transaction.Commit();
        transaction.Start();
      }
    }
    if (packed) packed->Send(done);
    transaction.Commit();
    statements = packed ? packed->Statements() : kCalls;
  }
  state.counters["statements"] = static_cast<double>(statements);
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(kCalls) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GoodsCalls)
    ->ArgNames({"pack", "delay_us"})
    ->ArgsProduct({{0, 1, 8, 25, 32, 50}, {0, kLinkDelay.count()}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

dataset::DatasetOptions PhaseDataset() {
  dataset::DatasetOptions options = dataset::PresetOptions("small");
  // Enough rows that a phase's own setup (its hooks, its statements prepared)
  // weighs little beside its rows, as in a real import.
  options.contractors = 6000;
  options.goods = 10000;
  options.invoices = 800;
  options.warehouse_docs = 300;
  options.months = 3;
  options.reference_date = Today() - 1;
  return options;
}

enum Phase { kGoods, kContractors, kDocuments };

// The procedures whose calls are the phase's own.
std::vector<std::string> PhaseProcedures(Phase phase) {
  switch (phase) {
    case kGoods: return {"SP_IMPORTUJTOWAR"};
    case kContractors: return {"SP_IMPORTUJKONTRAHENTA", "SP_IMPORTKONTAKTY"};
    case kDocuments: break;
  }
  return {"SP_IMPORTUJFAKHEAD", "SP_IMPORTUJFAKDETAIL", "SP_IMPORTUJFAKWPLATY", "SP_IMPORTUJMAGHEAD",
          "SP_IMPORTUJMAGDETAIL"};
}

// The rows a phase brought: its main table's.
double PhaseRows(const test::CrmDatabase& db, Phase phase) {
  const char* counted = phase == kGoods ? "TOWARY" : phase == kContractors ? "KONTRAHENT" : "FAKDETAIL";
  return static_cast<double>(db.Integer(std::string("SELECT COUNT(*) FROM ") + counted));
}

// The documents come in the run that brings the goods and contractors before
// them, as a whole import does: they find them in the run's cache.
void Enable(TOpcjeGImp& options, Phase phase) {
  const bool documents = phase == kDocuments;
  options.ImportTowarow = phase == kGoods || documents;
  // Goods, and contractors with their contact persons.
  options.OpcjeImportu = (options.ImportTowarow ? 1 << 1 : 0) | (phase != kGoods ? (1 << 2) | (1 << 3) : 0);
  options.ImportKontrahentow = phase != kGoods;
  options.ImportKontaktow = phase != kGoods;
  options.ImportDokHandlowych = documents;
  options.ImportDokMagazynowych = documents;
  options.OkresAnalizy = 4;
}

// The seconds from the phase's first phase report to the run's end report:
// the phase without what every run costs before its phases (the thread, the
// source's test query, the run's hook) and, for the documents, without the
// goods and contractors before them.
double PhaseSeconds(test::StageRun& run, Phase phase) {
  const std::int64_t first = phase == kGoods ? 502 : phase == kContractors ? 503 : 516;
  std::optional<std::chrono::steady_clock::time_point> start, end;
  for (const auto& m : run.Messages()) {
    if (!start && m.id == msg::kPhase && m.wparam == first) start = m.at;
    if (m.id == msg::kEndOfRun) end = m.at;
  }
  if (!start || !end) throw std::runtime_error("the run reported no start of the phase or no end");
  return std::chrono::duration<double>(*end - *start).count();
}

// state.range(0): the phase; range(1): calls per pack; range(2): the link's
// delay in µs. The time is the phase's (PhaseSeconds).
void BM_Phase(benchmark::State& state) {
  const Phase phase = static_cast<Phase>(state.range(0));
  const ServerRoute route{std::chrono::microseconds(state.range(2))};
  const test::ScopedEnv calls("ZEVAZAV_CALLS_PER_PACK", std::to_string(state.range(1)));
  for (auto _ : state) {
    test::StageRun run(PhaseDataset());
    run.SetRunLimit(std::chrono::minutes(30));
    Enable(run.Options(), phase);
    run.Run();
    if (!run.Errors().empty()) state.SkipWithError(run.Errors().front().c_str());
    state.SetIterationTime(PhaseSeconds(run, phase));
    state.counters["rows"] = PhaseRows(run.Crm(), phase);
  }
}
BENCHMARK(BM_Phase)
    ->ArgNames({"phase", "pack", "delay_us"})
    ->ArgsProduct({{kGoods, kContractors, kDocuments}, {1, 32}, {0, kLinkDelay.count()}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// state.range(0): the phase; range(1): the link's delay in µs. The time is
// the replay's, in its calls and commits only.
void BM_RawPhase(benchmark::State& state) {
  const Phase phase = static_cast<Phase>(state.range(0));
  const ServerRoute route{std::chrono::microseconds(state.range(1))};
  const std::vector<std::string> own = PhaseProcedures(phase);
  for (auto _ : state) {
    test::StageRun run(PhaseDataset());
    test::RecordCalls(run.CrmDatabaseName());
    run.SetRunLimit(std::chrono::minutes(30));
    Enable(run.Options(), phase);
    run.Run();
    if (!run.Errors().empty()) state.SkipWithError(run.Errors().front().c_str());
    // The phases before it made again too, unmeasured, for the records its calls refer to.
    test::CrmDatabase target;
    double seconds = 0;
    for (const bench::ReplayedProcedure& replayed :
         bench::ReplayCalls(run.CrmDatabaseName(), target.Name(), bench::Preparation::kOnce, 2000)) {
      if (std::find(own.begin(), own.end(), replayed.name) != own.end()) seconds += replayed.seconds;
    }
    state.SetIterationTime(seconds);
    state.counters["rows"] = PhaseRows(target, phase);
  }
}
BENCHMARK(BM_RawPhase)
    ->ArgNames({"phase", "delay_us"})
    ->ArgsProduct({{kGoods, kContractors, kDocuments}, {0, kLinkDelay.count()}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
