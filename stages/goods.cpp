// The goods of the source.
#include "stages/goods.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/error.h"
#include "platform/text.h"
#include "source/source_query.h"
#include "stages/goods_prices.h"
#include "stages/import_counters.h"
#include "stages/key_map.h"
#include "stages/pending_calls.h"
#include "stages/periodic_commit.h"
#include "stages/stage_errors.h"
#include "stages/towar_writer.h"
#include "target/calls_per_pack.h"
#include "target/data_module.h"
#include "target/query.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

constexpr char kLabel[] = "";
constexpr int kHookStage = 1;  // "_TOWARY"
// A page of the source table, read whole before its rows are written.
constexpr int kPageRows = 10000;

// Counter slots of the pages and the totals.
enum Slot { kAdded = 0, kUnchanged = 1, kUpdated = 2, kRejected = 3 };

// Actions of the CRM's goods procedure.
enum Action { kActionAdded = 0, kActionUnchanged = 1, kActionUpdated = 2, kActionRejected = 3 };

// The whole table in pages ordered by code, each after the last code read,
// or the one product of a code. One text per mode, so that the statement
// stays prepared from page to page and from product to product.
std::string GoodsSql(bool single) {
  std::string sql =
      "SELECT TOP 10000\r\n  M_KOD,\r\n  M_GRUPA,\r\n  M_NAZWA,\r\n  M_CERTYFIKAT,\r\n  M_JM,\r\n  M_STAN, \r\n"
      "  M_STANMIN, \r\n  M_STANMAX, \r\n  M_CENA_D, \r\n  M_CENAZF, \r\n  M_CENAS1, \r\n  M_CENAS2,\r\n"
      "  M_CENAS3, \r\n  M_PO,\r\n  M_PO2,\r\n  M_FLAG1,\r\n  M_SWW\r\nFROM MATERIA\r\n\r\n";
  sql += single ? "WHERE M_KOD  = :M_KOD " : "WHERE M_KOD >:M_KOD \r\nORDER BY M_KOD ";
  return text::Trim(sql);
}

// The other product's source key, for a product the CRM refused because its
// catalogue index is taken: the key-map row of this source that ties the
// holder of the index to the same code. The code is bound, so any character
// in it stays data; the key is read as text, whatever it holds. Asked in the
// main transaction, which also sees holders written earlier in this run and
// not yet committed.
const char kIndexHolderSql[] =
    "SELECT MIN(I.IDOUT) IDOUT, COUNT(*) \r\n"
    "FROM ImpEksp I \r\n"
    "WHERE IdTabeli = 42\r\n"
    "  AND IdLicz = :IDLICZ\r\n"
    "  AND IdSystemOut = 7\r\n"
    "  AND IDTABELIOUT = 42\r\n"
    "  AND WERSJAZRODLA = :WERSJAZRODLA\r\n"
    "  AND NUMERDOK = :NUMERDOK";

class GoodsImport {
 public:
  GoodsImport(StageContext& context, std::string_view code) : c_(context), code_(code) {}

  int Run() {
    if (!Single() && !c_.options.ImportTowarow) return -1;
    if (Single()) {
      const CacheLookup cached = c_.cache.Lookup(CacheKind::kGoods, code_);
      if (cached.found) return cached.value;
      if (c_.pending) c_.pending->Flush();
    } else {
      c_.log.AddLog("Import towarów...");
      c_.log.AddDetail("Akcja Nazwa NumerDokZew");
      if (OptionBit(c_.hooks.RunBeforeHook(kHookStage).result, 0)) return -1;
    }
    try {
      const bool ran_to_end = ReadPages();
      Close(ran_to_end);
    } catch (const std::exception&) {
      ReportAfterPending(calls_.get(), [this](const std::exception& e) { GiveUp(e); });
      Close(false);
    }
    return result_id_;
  }

 private:
  bool Single() const { return !code_.empty(); }
  SourceQuery& Query() { return c_.source.goods_single; }
  fb::Transaction& Transaction() { return c_.crm.Transaction(); }

  // The pages up to the first that is not full. False when the run was
  // stopped between two rows.
  bool ReadPages() {
    procedure_ = std::make_unique<GoodsProcedure>(c_.crm.IBSPTW());
    // A single product is asked for by a caller that needs its answer at once.
    calls_ = std::make_unique<PendingCalls>(c_.crm.IBSPTW(), Single() ? 1 : CallsPerPack(c_.crm.DatabaseName()));
    std::string last_code;
    do {
      SourceQuery& query = Query();
      query.Close();
      page_rows_ = 0;
      ClearCounters(page_);
      query.SetSql(GoodsSql(Single()));
      query.ParamByName("M_KOD").SetString(Single() ? code_ : last_code);
      if (Single()) {
        query.Open();
      } else {
        OpenTimed(query, true, kPageIndent, c_.log);
      }
      const std::uint32_t page_start = platform::TickCount();
      for (; !query.Eof(); query.Next()) {
        ResetGoods(towar_, c_.options);
        if (c_.log.Terminated()) {
          // What was written stays: it is as complete as any committed page.
          calls_->Flush();
          if (!Single()) CommitTrans(Transaction(), kLabel);
          return false;
        }
        ++page_rows_;
        // Joins the unit of work that runs: the page's, or the caller's in single mode.
        StartTrans(Transaction(), kLabel);
        ImportRow(query);
        last_code = towar_.IDTOWARZEW;
        if (!Single()) CommitEveryRows(*calls_, Transaction(), page_rows_, kLabel);
      }
      if (!Single()) EndPage(page_start);
    } while (!Single() && page_rows_ == kPageRows);
    return true;
  }

  void EndPage(std::uint32_t page_start) {
    calls_->Flush();
    CommitTrans(Transaction(), kLabel);
    if (c_.log.Terminated()) return;
    c_.log.AddLog(std::string(kPageIndent) + Summary(page_));
    AddCounters(totals_, page_);
    const std::uint32_t elapsed = TicksSince(page_start);
    total_ms_ += elapsed;
    total_rows_ += page_rows_;
    if (auto rate = RateLine(kPageIndent, static_cast<std::uint64_t>(page_rows_), elapsed)) c_.log.AddLog(*rate);
  }

  void ImportRow(const SourceQuery& query) {
    const std::string source_key = query.FieldByName("M_KOD").AsString();
    const std::string code = text::Trim(source_key);
    const std::string name = text::Trim(query.FieldByName("M_NAZWA").AsString());
    towar_.IDTOWARZEW = source_key;
    towar_.NUMERDOKZEW = code;
    towar_.SKROTNAZWY = code;
    towar_.NAZWA = name;
    towar_.CENA0 = NetPriceOf(query, code);
    towar_.CENA1 = query.FieldByName("M_CENAS1").AsFloat();
    towar_.CENA2 = query.FieldByName("M_CENAS2").AsFloat();
    towar_.CENA3 = query.FieldByName("M_CENAS3").AsFloat();
    towar_.CENAZAKUPU = query.FieldByName("M_CENAZF").AsFloat();
    towar_.SWW = query.FieldByName("M_SWW").AsString();
    towar_.ILOSC = query.FieldByName("M_STAN").AsFloat();
    towar_.STANMIN = query.FieldByName("M_STANMIN").AsFloat();
    towar_.GRUPATOWAROWA = query.FieldByName("M_GRUPA").AsString();
    towar_.VAT = VatText(query.FieldByName("M_PO").AsString());
    towar_.JM = query.FieldByName("M_JM").AsString();

    SetGoods(*procedure_, key_map::kSourceSystem, c_.options, towar_);
    calls_->Add(
        [this, source_key, name, code](const PendingCalls::Outputs& outputs) {
          Written(GoodsAnswer(*procedure_, outputs), source_key, name, code);
        },
        [this, number = towar_.NUMERDOKZEW] { towar_.NUMERDOKZEW = number; });
  }

  // What a product's answer leaves: its counter, its detail line and the cache.
  void Written(const GoodsWritten& written, const std::string& source_key, const std::string& name,
               const std::string& code) {
    const std::string line = name + " " + code;
    switch (written.action & 0xFF) {
      case kActionAdded: Count(kAdded, "TW DOD " + line, source_key, written.id); break;
      case kActionUnchanged: Count(kUnchanged, "TW STA " + line, source_key, written.id); break;
      case kActionUpdated: Count(kUpdated, "TW AKT " + line, source_key, written.id); break;
      case kActionRejected:
        ++page_.slot[kRejected];
        c_.log.AddDetail("TW ODR: " + line);
        ReportIndexTaken(source_key, name, code, written.id);
        break;
      default: break;
    }
    if (Single()) {
      result_id_ = written.id;
    } else {
      c_.log.ProgressStep();
    }
  }

  // The net price from the gross price and the rate; the gross price itself,
  // with a rejection line, when the rate gives none.
  double NetPriceOf(const SourceQuery& query, const std::string& code) {
    const double gross = query.FieldByName("M_CENA_D").AsFloat();
    std::optional<double> net;
    try {
      net = NetPrice(gross, query.FieldByName("M_PO").AsFloat());
    } catch (const Error&) {
      // A rate that is no number ("zw") leaves the price as it is.
    }
    if (net) return *net;
    // The rows before this one have their lines first.
    calls_->Then([this, code] { c_.log.AddRejection("Błąd podczas wyliczania ceny netto dla towaru '" + code + "'"); });
    return gross;
  }

  void Count(Slot slot, const std::string& detail, const std::string& source_key, int id) {
    c_.cache.Store(CacheKind::kGoods, source_key, id);
    ++page_.slot[slot];
    c_.log.AddDetail(detail);
  }

  void ReportIndexTaken(const std::string& source_key, const std::string& name, const std::string& code,
                        int holder_id) {
    if (!index_holder_)
      index_holder_ = std::make_unique<fb::Query>(c_.crm.BazaDanych(), Transaction(), kIndexHolderSql);
    fb::Query& query = *index_holder_;
    query.Close();
    query.Param("IDLICZ").SetInteger(holder_id);
    query.Param("WERSJAZRODLA").SetInteger(c_.options.WersjaZrodla);
    query.Param("NUMERDOK").SetString(text::UpperCase(code));
    query.Open();
    std::string holder_key = "0";
    if (!query.Eof() && !query.Field("IDOUT").IsNull()) holder_key = query.Field("IDOUT").AsString();
    query.Close();
    c_.log.AddRejection("Towar o id:" + source_key + " \"" + name + "\" ma taki sam indeks katalogowy \"" + code +
                        "\"jak towar Telva o id:" + std::to_string(holder_id) +
                        " który odpowiada innemu towarowi w FPP (id: " + holder_key + ")");
  }

  static std::string Summary(const ImportCounters& counters) {
    return SummaryLine(counters.slot[kAdded], counters.slot[kUnchanged], counters.slot[kRejected],
                       counters.slot[kUpdated]);
  }

  // The run ends here: the open work is undone, the CRM hears why.
  void GiveUp(const std::exception& error) {
    if (index_holder_) index_holder_->Close();
    try {
      RollbackTrans(Transaction(), kLabel);
      c_.log.ReportError(StageExceptionText(1, error));
      c_.log.AddDetail(towar_.NUMERDOKZEW);
    } catch (const std::exception& again) {
      c_.log.ReportError(StageExceptionText(2, again));
    }
    c_.log.Terminate();
  }

  // Also after an error, when the run is stopping: then only the query closes.
  void Close(bool ran_to_end) {
    if (!Single() && !c_.log.Terminated()) {
      c_.hooks.RunAfterHook(kHookStage);
      c_.log.AddLog(std::string(kTotalIndent) + Summary(totals_));
      if (auto rate = RateLine(kTotalIndent, static_cast<std::uint64_t>(total_rows_), total_ms_)) c_.log.AddLog(*rate);
      c_.cache.SetSorted(CacheKind::kGoods, true);
    }
    Query().Close();
    if (!Single() && ran_to_end) c_.log.AddLog("");
  }

  StageContext& c_;
  const std::string code_;
  std::unique_ptr<GoodsProcedure> procedure_;
  std::unique_ptr<PendingCalls> calls_;
  std::unique_ptr<fb::Query> index_holder_;
  TTowar towar_;
  ImportCounters page_, totals_;
  int page_rows_ = 0;
  std::int32_t total_rows_ = 0;
  std::uint32_t total_ms_ = 0;
  int result_id_ = -1;
};

}  // namespace

int stages::ImportGoods(StageContext& context, std::string_view code) { return GoodsImport(context, code).Run(); }

void TThImport::ImportGoods() {
  StageContext context = Context();
  stages::ImportGoods(context, "");
}

}  // namespace zv
