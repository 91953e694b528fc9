// Calls of the CRM's goods procedure SP_IMPORTUJTOWAR through the target
// module's prepared component, as the goods stage makes them: every input set
// by name, one call per product, a commit every 2000 calls. Once for products
// the CRM does not know yet, once for products it holds unchanged; and for new
// products once more without the text-blob input, to show what writing that
// blob costs each call. Runs against the private Firebird server, each run on
// a CRM database of its own, dropped at its end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/text.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"
#include "tests/support/firebird_database.h"
#include "tools/fppcs-dataset/polish_words.h"
#include "tools/fppcs-dataset/random_source.h"

namespace zv {
namespace {

constexpr int kCommitEvery = 2000;
constexpr int kBatches = 5;  // 10000 calls: one source page
constexpr int kActionAdded = 0;
constexpr int kActionUnchanged = 1;

// The values of one MATERIA row as the goods stage hands them to the writer.
struct Product {
  std::string code;      // as read: the source key
  std::string code_key;  // trimmed and upper-cased: document number and catalogue index
  std::string name;
  std::string group;
  std::string unit;
  std::string sww;
  double net = 0, price1 = 0, price2 = 0, price3 = 0, purchase = 0, stock = 0, min_stock = 0;
};

// `count` products with codes `prefix` + serial, the serials from `first` on.
std::vector<Product> MakeProducts(std::string_view prefix, int first, int count) {
  dataset::RandomSource random(static_cast<std::uint32_t>(first));
  std::vector<Product> products;
  products.reserve(static_cast<std::size_t>(count));
  for (int serial = first; serial < first + count; ++serial) {
    const dataset::words::Product& kind = random.Pick(dataset::words::Products());
    Product p;
    p.code = fmt::format("{}{:07}", prefix, serial);
    p.code_key = text::UpperCase(p.code);
    p.name = fmt::format("{} {}", kind.name, random.Pick(dataset::words::ProductVariants()));
    p.group = std::string(kind.group);
    p.unit = std::string(kind.unit);
    p.sww = random.Chance(0.3) ? fmt::format("PKWiU {}.{}", random.Int(10, 99), random.Int(10, 99)) : "";
    const double gross = kind.base_price * random.Real(0.8, 1.2);
    p.net = std::round(gross / 1.23 * 100) / 100;
    p.price1 = p.net * 0.95, p.price2 = p.net * 0.9, p.price3 = p.net * 0.85;
    p.purchase = p.net * 0.7;
    p.stock = random.Int(0, 500);
    p.min_stock = random.Int(0, 20);
    products.push_back(std::move(p));
  }
  return products;
}

// The inputs the goods writer sends with the same value for every product.
// clang-format off
const std::vector<std::pair<const char*, fb::Value>> kFixedInputs = {
    {"AIDSYSTEM", 7}, {"AIDODDZIALU", 1}, {"AIDTABELITOWARY", 42}, {"AIDTABELITOWARYZEW", 42},
    {"AWERSJAZRODLA", 1}, {"AKOD", ""}, {"AIDOPERATORA", 1}, {"AILOSCDNI", 0}, {"AUSUNIETY", 0},
    {"AHANDLOWY", 1}, {"APROMOCYJNY", 0}, {"ACENA4", 0.0}, {"ASERWISOWY", 0}, {"AARC", 0}, {"AEDIT", 0},
    {"AKODTOWARU", ""}, {"APRODUKCYJNY", 0}, {"AMASA", 0.0}, {"ADLUGOSC", 0.0}, {"ASZEROKOSC", 0.0},
    {"AWYSOKOSC", 0.0}, {"ASYNC", 1}, {"AEXXID", -1}, {"AIDFORMULY", -1}, {"AWSPOLCZYNNIK", 0.0},
    {"AIDFORMULYGWAR", -1}, {"APRODUKT", 0}, {"AIDGWARANCJI", 0}, {"APODGRUPA", ""}, {"AVAT", "23%"},
    {"AOPCJE_TOWARYWSZYSTKIEDANE", 0}, {"AOPCJE_AKTUALIZACJI", 0}, {"ADODATKOWEOPCJE", 127.0},
    {"AMODYFIKATOR", ""}, {"AMAXRABATPROC", 0.0}, {"AIDRODZAJ", -1}};
// clang-format on

// Every input of the procedure, by name, as the goods writer sets them for each row.
void SetInputs(fb::StoredProcedure& sp, const Product& p) {
  for (const auto& [name, value] : kFixedInputs) sp.Param(name).Set(value);
  sp.Param("AIDTOWARZEW").SetString(p.code);
  sp.Param("ANUMERDOKZEW").SetString(p.code_key);
  sp.Param("ASKROTNAZWY").SetString(p.code_key);
  sp.Param("ANAZWA").SetString(p.name);
  sp.Param("ACENA0").SetFloat(p.net);
  sp.Param("ACENA1").SetFloat(p.price1);
  sp.Param("ACENA2").SetFloat(p.price2);
  sp.Param("ACENA3").SetFloat(p.price3);
  sp.Param("ASWW").SetString(p.sww);
  sp.Param("AILOSC").SetFloat(p.stock);
  sp.Param("ACENAZAKUPU").SetFloat(p.purchase);
  sp.Param("AGRUPATOWAROWA").SetString(p.group);
  sp.Param("AJM").SetString(p.unit);
  sp.Param("ASTANMIN").SetFloat(p.min_stock);
}

// A fresh CRM database on the private server and the target module connected
// to it, for one benchmark run: what a call costs depends on how much the
// database already holds, so no run sees what another one wrote.
struct Target {
  test::CrmDatabase database;
  TPassDM pass_dm;
  std::unique_ptr<TDM> dm;

  Target() {
    TdmSettings settings = DefaultTdmSettings({test::ServerHost() + ":", "", database.Path()}, [] { return false; });
    settings.pass_dm = &pass_dm;
    settings.server_start_command.clear();
    dm = std::make_unique<TDM>(settings);
    dm->DataModuleCreate();
    if (!dm->DbConnected()) throw std::runtime_error("no connection to " + database.Name());
    dm->IBSPTW().Prepare();
  }
};

// Starts the private server once (nothing happens when it runs already).
std::unique_ptr<Target> FreshTarget() {
  static const bool started = [] {
    const std::string start = fmt::format("'{}/scripts/firebird-server' start", ZV_SOURCE_DIR);
    return std::system(start.c_str()) == 0;
  }();
  if (!started) throw std::runtime_error("scripts/firebird-server start failed");
  return std::make_unique<Target>();
}

// One batch as the stage writes it: each call in the main transaction (started
// when inactive), then the commit. False (the benchmark skipped) when a call
// answers another action than `expected`.
bool WriteBatch(benchmark::State& state, TDM& dm, const std::vector<Product>& batch, int expected,
                bool modifier_blob = true) {
  fb::StoredProcedure& sp = dm.IBSPTW();
  for (const Product& product : batch) {
    StartTrans(dm.Transaction(), "bench");
    SetInputs(sp, product);
    if (!modifier_blob) sp.Param("AMODYFIKATOR").SetNull();
    sp.Execute();
    const int action = sp.Param("OAKCJA").AsInteger() & 0xFF;
    benchmark::DoNotOptimize(sp.Param("OIDTOWAR").AsInteger());
    if (action != expected) {
      state.SkipWithError(fmt::format("{}: action {}, expected {}", product.code, action, expected).c_str());
      RollbackTrans(dm.Transaction(), "bench");
      return false;
    }
  }
  CommitTrans(dm.Transaction(), "bench");
  return true;
}

void SetRate(benchmark::State& state) {
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kCommitEvery), benchmark::Counter::kIsRate);
}

// Every call adds a product the CRM has never seen. `modifier_blob` 0 sends the
// modifier as null instead of the empty text the stage sends: no blob is made.
void BM_ImportGoodsNew(benchmark::State& state) {
  const bool modifier_blob = state.range(0) != 0;
  int next_serial = 1;
  try {
    const std::unique_ptr<Target> target = FreshTarget();
    TDM& dm = *target->dm;
    for (auto _ : state) {
      state.PauseTiming();
      const std::vector<Product> batch = MakeProducts("NOWY-Ż", next_serial, kCommitEvery);
      next_serial += kCommitEvery;
      state.ResumeTiming();
      if (!WriteBatch(state, dm, batch, kActionAdded, modifier_blob)) break;
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  SetRate(state);
}
BENCHMARK(BM_ImportGoodsNew)
    ->ArgName("modifier_blob")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(kBatches)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Every call finds its product through the key map with nothing changed.
void BM_ImportGoodsUnchanged(benchmark::State& state) {
  try {
    const std::unique_ptr<Target> target = FreshTarget();
    TDM& dm = *target->dm;
    const std::vector<Product> batch = MakeProducts("STARY-Ł", 1, kCommitEvery);
    if (!WriteBatch(state, dm, batch, kActionAdded)) return;
    for (auto _ : state)
      if (!WriteBatch(state, dm, batch, kActionUnchanged)) break;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  SetRate(state);
}
BENCHMARK(BM_ImportGoodsUnchanged)->Iterations(kBatches)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
