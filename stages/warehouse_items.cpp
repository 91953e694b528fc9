// The items of the warehouse documents the warehouse headers handled in this run.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/error.h"
#include "platform/text.h"
#include "source/source_query.h"
#include "stages/document_pages.h"
#include "stages/document_paging.h"
#include "stages/goods.h"
#include "stages/import_counters.h"
#include "stages/key_map.h"
#include "stages/mag_detail_writer.h"
#include "stages/pending_calls.h"
#include "stages/source_dates.h"
#include "stages/stage_failure.h"
#include "stages/warehouse_item_key.h"
#include "stages/warehouse_values.h"
#include "target/calls_per_pack.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

constexpr int kHookStage = 10;  // _MAGDETAIL

// Counter slots.
enum Slot { kAdded, kUnchanged, kUpdated, kNoHeader, kSkipped };

// The action of an item the procedure passed over.
constexpr int kSkippedAction = 7;

// The item rows of one page, in document and line order; only documents up to
// the highest one the headers handled.
std::vector<std::string> ItemPageSql() {
  std::vector<std::string> lines{"select TOP " + std::to_string(kPageRows)};
  for (const char* column : {"E_ID",    "E_LP",      "cast (E_DATA - 36163 as datetime) as DATA",
                             "E_TYP",   "E_KON",     "E_KOD",
                             "E_NAZWA", "E_CECHA",   "E_ILE",
                             "E_JM",    "E_OP",      "E_JM2",
                             "E_CENAZ", "E_CENA0",   "E_CENAW",
                             "E_CENAT", "E_CENAF",   "E_WAL",
                             "E_GR",    "E_POKWOTA", "E_PODATEK"})
    lines.push_back("  " + std::string(column) + ",");
  lines.insert(lines.end(), {"  E_RECEPTURA", "from TRANELEM", "where E_TYP in (5, 6, 12)", "  AND E_LP >0",
                             ItemPaging::kAfterKeyLine, "  AND E_ID <= :MAXID", SinceAnalysisStartLine("E_DATA"),
                             "ORDER BY E_ID, E_LP"});
  return lines;
}

std::string CountersText(const ImportCounters& n) {
  return "Nowych: " + std::to_string(n.slot[kAdded]) + ", starych: " + std::to_string(n.slot[kUnchanged]) +
         ", zaktualizowanych: " + std::to_string(n.slot[kUpdated]) +
         ", pominięto: " + std::to_string(n.slot[kSkipped]) + ", brak nagłówka: " + std::to_string(n.slot[kNoHeader]);
}

// The VAT rate, or nothing when its text is no number ("zw", "np").
std::optional<double> NumericRate(const SourceField& rate) {
  try {
    return rate.AsFloat();
  } catch (const Error&) {
    return std::nullopt;
  }
}

class WarehouseItems {
 public:
  explicit WarehouseItems(StageContext& context) : c_(context) {}

  void Run() {
    if (!c_.options.ImportDokMagazynowych) return;
    try {
      c_.log.AddLog("Import pozycji dokumentów magazynowych...");
      if (OptionBit(c_.hooks.RunBeforeHook(kHookStage).result, 0)) return;
      if (!ReadPages()) return;
      if (!c_.log.Terminated()) {
        c_.hooks.RunAfterHook(kHookStage);
        totals_.LogTotals(c_.log);
      }
      c_.log.AddLog("");
    } catch (const PageFailure& failure) {
      totals_.GiveUpAfterPage(c_.log, c_.crm.Transaction(), failure);
    } catch (const std::exception&) {
      ReportAndStop(c_.log, 2, std::current_exception());
    }
  }

 private:
  // False when the stage has to leave at once (a stop request).
  bool ReadPages() {
    SourceQuery& query = c_.source.page;
    query.Close();
    query.SetSqlLines(ItemPageSql());
    procedure_.emplace(c_.crm.IBSPMD());
    calls_ = std::make_unique<PendingCalls>(c_.crm.IBSPMD(), CallsPerPack(c_.crm.DatabaseName()));
    const PendingCallsScope pending(c_.pending, *calls_);
    ItemPaging paging;
    // The items of an unfinished stretch are not kept at a stop (their lines
    // are, as they were written before it).
    return ReadDocumentPages({c_.log, query, *calls_, c_.crm.Transaction(), OnStop::kDropUncommitted}, paging,
                             {.bind =
                                  [this](SourceQuery& q) {
                                    q.ParamByName("MAXID").SetInteger(c_.run.LastWarehouseDocId);
                                    BindAnalysisStart(q, c_.options.OkresAnalizy);
                                  },
                              .row = [this](const SourceQuery& q, ImportCounters& page) { HandleRow(q, page); },
                              .done = [this](const PageDone& page) { totals_.AddPage(c_.log, page); },
                              .opened = [this] { c_.log.AddDetail("Akcja lNumerDok Lp Id IdMagDetailZew)"); }});
  }

  void HandleRow(const SourceQuery& q, ImportCounters& page) {
    StartTrans(c_.crm.Transaction(), "");
    const ItemPosition item = ItemAt(q);
    TMagDetail& r = record_;
    r.IDTOWARUZEW = q.FieldByName("E_KOD").AsString();
    // The product is brought in even when its document is passed over. A
    // blank code names no product; it must never reach the single-product
    // import, for which an empty code means the whole phase.
    r.IDTOWARU = text::Trim(r.IDTOWARUZEW).empty() ? -1 : stages::ImportGoods(c_, r.IDTOWARUZEW);
    r.IDDOKUMENTYMAG = c_.cache.LookupInt(CacheKind::kWarehouseDocs, item.document).value;
    r.IDDOKUMENTYMAGZEW = r.MAGDETAILZEW = WarehouseItemKey(item.document, item.line);
    r.MAGDETAILKOREKTY.clear();
    r.FAKDETAILZEW.clear();
    r.IDFAKDETAIL = -1;
    r.IDJM = -1;
    r.JM = q.FieldByName("E_JM").AsString();
    r.ILOSC = q.FieldByName("E_ILE").AsFloat();
    r.LP = item.line;
    r.CENANETTO = q.FieldByName("E_CENAT").AsFloat();
    const WarehouseItemValues values =
        ItemValues(r.CENANETTO, q.FieldByName("E_CENAF").AsFloat(), r.ILOSC, NumericRate(q.FieldByName("E_PODATEK")));
    r.WARTOSCNETTO = values.net;
    r.WARTOSCRABAT = values.discount;
    r.WARTOSCVAT = values.vat;
    r.ILOSCWYDANO = r.ILOSCZAREZERWOWANO = 0;
    r.UWAGI = text::Trim(q.FieldByName("E_CECHA").AsString());

    if (r.IDDOKUMENTYMAG < 1) {
      // The header stage of this run did not handle the document.
      ++page.slot[kNoHeader];
      return;
    }
    SetWarehouseItem(*procedure_, key_map::kSourceSystem, c_.options, r);
    calls_->Add([this, &page, line = r.LP, key = r.MAGDETAILZEW](const PendingCalls::Outputs& outputs) {
      const WriteAnswer answer = WarehouseItemAnswer(*procedure_, outputs);
      Count(ActionOf(answer), answer.id, page, line, key);
    });
  }

  void Count(int action, int id, ImportCounters& page, std::int32_t line, const std::string& key) {
    const char* prefix = nullptr;
    switch (action) {
      // clang-format off
      case 0: prefix = "DOD "; ++page.slot[kAdded]; break;
      case 1: prefix = "STA "; ++page.slot[kUnchanged]; break;
      case 2: prefix = "AKT "; ++page.slot[kUpdated]; break;
      case kSkippedAction: prefix = "POM "; ++page.slot[kSkipped]; break;
      // clang-format on
      default: return;
    }
    // The document number column of these lines stays empty.
    if (c_.options.LogSzczegolowy)
      c_.log.AddDetail(std::string(prefix) + " " + std::to_string(line) + " " + std::to_string(id) + " " + key);
  }

  StageContext& c_;
  PageTotals totals_{CountersText};
  std::optional<WarehouseItemProcedure> procedure_;
  std::unique_ptr<PendingCalls> calls_;
  TMagDetail record_;
};

}  // namespace

void TThImport::ImportWarehouseItems() {
  StageContext context = Context();
  WarehouseItems(context).Run();
}

}  // namespace zv
