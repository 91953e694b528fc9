// Reading the large source tables page by page, as the document stages do:
// TOP 10000 rows after the last key read, the whole page fetched to the
// client, then every field of every row read by name. The source is the SQL
// Server stand-in on the bench-size dataset, reached through unixODBC and the
// FreeTDS driver like a real server.
#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_dataset.h"
#include "source/dm_import_fppcs.h"
#include "source/source_query.h"
#include "tests/support/standin_server.h"

namespace zv {
namespace {

constexpr std::size_t kPageRows = 10000;

enum class Read { Integer, Float, Text, Date };

struct Field {
  const char* name;
  Read read;
  const char* selected = nullptr;  // the select-list item when not just the name
};

// One paged source query: its text, the fields a stage reads from each row and
// where the next page starts.
struct PagedQuery {
  std::vector<std::string> lines;
  std::vector<Field> fields;
  const char* key_field;
  // The item stages never split a document: after a full page they go on from
  // the last document again (key minus one) and read it whole.
  bool whole_documents;
  // Also bounded by :MAXID and :LastImport, set here to let every row through.
  bool bounded;
};

// clang-format off
const std::vector<Field> kHeaderFields = {
    {"H_ID", Read::Integer}, {"H_TYP", Read::Integer}, {"H_ROK", Read::Integer}, {"H_NUMER", Read::Integer},
    {"H_SERIA", Read::Text}, {"H_X", Read::Text}, {"H_DOKUMENT", Read::Text},
    {"data", Read::Date, "cast (h_data - 36163 as datetime) as data"},
    {"H_KON", Read::Text}, {"H_K_NAZWA1", Read::Text}, {"H_K_NAZWA2", Read::Text}, {"H_K_ADRES1", Read::Text},
    {"H_K_KODP", Read::Text}, {"H_K_MIASTO", Read::Text}, {"H_ZEZWOLENIE", Read::Text}, {"H_WAL_EXP", Read::Text},
    {"H_KURS_EXP", Read::Float}, {"H_FX1", Read::Float}, {"H_FX2", Read::Float}, {"H_NIP", Read::Text},
    {"H_ODB", Read::Text}, {"H_O_NAZWA1", Read::Text}, {"H_O_NAZWA2", Read::Text}, {"H_O_ADRES1", Read::Text},
    {"H_O_KODP", Read::Text}, {"H_O_MIASTO", Read::Text}, {"H_O_ADRES2", Read::Text}, {"H_OPIS", Read::Text},
    {"H_TOTAL", Read::Float}, {"H_RABAT", Read::Float}, {"H_VAT_R", Read::Float}, {"H_RABATO", Read::Text},
    {"H_NARZUT", Read::Float}, {"H_VAT_N", Read::Float}, {"H_NARZUTO", Read::Text}, {"H_VAT", Read::Float},
    {"H_ZAOKRAGLENIE", Read::Float}, {"H_TERMIN", Read::Integer},
    {"TERMIN", Read::Date, "cast (H_TERMIN - 36163 as datetime) as TERMIN"},
    {"H_ROZLICZONO", Read::Float}, {"H_PLATNOSC", Read::Integer}, {"H_SUMAWPLAT", Read::Float},
    {"H_ROZNICE", Read::Float}, {"H_NZWROT", Read::Integer}, {"H_RZWROT", Read::Integer}, {"H_SZWROT", Read::Text},
    {"H_KP", Read::Text}, {"H_OTWARTA", Read::Integer}, {"H_USER", Read::Text}, {"H_FLAG1", Read::Integer},
    {"H_TAG", Read::Integer}, {"H_DEK_ID", Read::Integer}, {"H_DEK_KOD", Read::Text}, {"H_Y", Read::Integer},
    {"H_Z", Read::Integer}};
// clang-format on

// clang-format off
const std::vector<Field> kItemFields = {
    {"E_ID", Read::Integer}, {"E_LP", Read::Integer},
    {"DATA", Read::Date, "cast (E_DATA - 36163 as datetime) as DATA"}, {"E_TYP", Read::Integer},
    {"E_KON", Read::Text}, {"E_KOD", Read::Text}, {"E_NAZWA", Read::Text}, {"E_CECHA", Read::Text},
    {"E_ILE", Read::Float}, {"E_JM", Read::Text}, {"E_OP", Read::Text}, {"E_JM2", Read::Text},
    {"E_CENAZ", Read::Float}, {"E_CENA0", Read::Float}, {"E_CENAW", Read::Float}, {"E_CENAT", Read::Float},
    {"E_CENAF", Read::Float}, {"E_WAL", Read::Text}, {"E_GR", Read::Text}, {"E_POKWOTA", Read::Float},
    {"E_PODATEK", Read::Text}, {"E_RECEPTURA", Read::Integer}};
// clang-format on

// The stages' query text: the first line, one line per selected column, the rest.
PagedQuery Paged(const char* first_line, std::vector<Field> fields, const std::vector<const char*>& rest,
                 const char* key_field, bool whole_documents, bool bounded = false) {
  std::vector<std::string> lines = {first_line};
  for (std::size_t i = 0; i < fields.size(); ++i)
    lines.push_back(std::string("  ") + (fields[i].selected ? fields[i].selected : fields[i].name) +
                    (i + 1 < fields.size() ? "," : ""));
  lines.insert(lines.end(), rest.begin(), rest.end());
  return {std::move(lines), std::move(fields), key_field, whole_documents, bounded};
}

// Every column of TRANHEAD, paged by H_ID.
PagedQuery DocumentHeaders() {
  return Paged("SELECT TOP 10000", kHeaderFields, {"FROM TRANHEAD", "WHERE H_ID > :IdDokumentu", "ORDER BY H_ID"},
               "H_ID", false);
}

// Every column of the items of TRANELEM, paged by document.
PagedQuery DocumentItems() {
  return Paged("select TOP 10000", kItemFields,
               {"from TRANELEM", "where E_LP >0", "  AND E_ID > :IdDokumentu", "ORDER BY E_ID, E_LP"}, "E_ID", true);
}

// The invoice item stage's query, with the long item names of FAKTELEM.
PagedQuery InvoiceItemsWithExtras() {
  std::vector<Field> fields = kItemFields;
  for (const char* name : {"F_L1", "F_L2", "F_L3", "F_L4", "F_L5", "F_L6", "F_L7", "F_L8", "F_L9"})
    fields.push_back({name, Read::Text});
  return Paged("select TOP 10000", fields,
               {"from TRANELEM", "LEFT JOIN FAKTELEM ON E_ID = F_ID AND E_LP = F_LP", "where E_TYP in (1, 2, 26)",
                "  and E_LP >0", "  AND E_ID > :IdDokumentu", "  AND E_ID <= :MAXID",
                "  AND CAST (E_DATA - 36163 AS DATETIME) >= :LastImport", "ORDER BY E_ID, E_LP"},
               "E_ID", true, true);
}

// The stand-in and the source module, made when the first benchmark needs them.
struct Source {
  test::StandinServer standin;
  TDMImportFPPCS dm;

  explicit Source(const std::string& database) : standin(test::SourceDataset::File(database)) {
    dm.ConnectFPPCS(standin.Configuration());
  }
};

std::unique_ptr<Source>& TheSource() {
  static std::unique_ptr<Source> source;
  return source;
}

Source& SourceForBench() {
  if (!TheSource()) {
    const char* dir = std::getenv("ZEVAZAV_BENCH_DATA");
    TheSource() = std::make_unique<Source>(bench::BenchDataset(dir && *dir ? dir : ZV_BENCH_DATA_DIR));
  }
  return *TheSource();
}

// Reads every field of every row as its stage would; a sum keeps the reads from
// being optimised away.
double ReadEveryField(SourceQuery& query, const std::vector<Field>& fields) {
  double sum = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    for (const Field& field : fields) {
      const SourceField value = query.FieldByName(field.name);
      switch (field.read) {
        case Read::Integer: sum += value.AsInteger(); break;
        case Read::Float: sum += value.AsFloat(); break;
        case Read::Text: sum += static_cast<double>(value.AsString().size()); break;
        case Read::Date: sum += value.AsDateTime(); break;
      }
    }
  }
  return sum;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The key the page after this full one starts from.
std::int32_t NextKey(SourceQuery& query, const PagedQuery& paged, std::int32_t key) {
  query.Last();
  const std::int32_t last = query.FieldByName(paged.key_field).AsInteger();
  if (!paged.whole_documents) return last;
  // A page holding nothing but one document would come back forever: go past it.
  return last - 1 > key ? last - 1 : last;
}

// One iteration is one page; after the last page the table starts over.
// `read_fields` 0 measures the query and the transfer alone.
void BM_ReadPages(benchmark::State& state, PagedQuery paged) {
  const bool read_fields = state.range(0) != 0;
  std::int32_t key = 0;
  std::int64_t rows = 0;
  double open_s = 0, fetch_s = 0, read_s = 0;
  try {
    const std::unique_ptr<SourceQuery> query = SourceForBench().dm.NewQuery();
    query->SetSqlLines(paged.lines);
    for (auto _ : state) {
      query->ParamByName("IdDokumentu").SetInteger(key);
      if (paged.bounded) {
        query->ParamByName("MAXID").SetInteger(INT_MAX);
        query->ParamByName("LastImport").SetDateTime(0);
      }
      const auto t0 = std::chrono::steady_clock::now();
      query->Open();
      const auto t1 = std::chrono::steady_clock::now();
      query->FetchAll();
      const auto t2 = std::chrono::steady_clock::now();
      if (read_fields) benchmark::DoNotOptimize(ReadEveryField(*query, paged.fields));
      const auto t3 = std::chrono::steady_clock::now();
      open_s += Seconds(t1 - t0), fetch_s += Seconds(t2 - t1), read_s += Seconds(t3 - t2);

      const int count = query->RecordCount();
      rows += count;
      key = static_cast<std::size_t>(count) < kPageRows ? 0 : NextKey(*query, paged, key);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["open_ms"] = benchmark::Counter(open_s * 1000, benchmark::Counter::kAvgIterations);
  state.counters["fetch_ms"] = benchmark::Counter(fetch_s * 1000, benchmark::Counter::kAvgIterations);
  state.counters["read_ms"] = benchmark::Counter(read_s * 1000, benchmark::Counter::kAvgIterations);
}

// Real time: most of a page is spent waiting for the server.
BENCHMARK_CAPTURE(BM_ReadPages, TRANHEAD, DocumentHeaders())
    ->ArgName("read_fields")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_ReadPages, TRANELEM, DocumentItems())
    ->ArgName("read_fields")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_ReadPages, TRANELEM_FAKTELEM, InvoiceItemsWithExtras())
    ->ArgName("read_fields")
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zv::TheSource().reset();  // stops the stand-in
  return 0;
}
