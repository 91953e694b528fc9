// The items of the warehouse documents the warehouse headers handled in this run.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/error.h"
#include "platform/text.h"
#include "source/source_query.h"
#include "stages/document_paging.h"
#include "stages/goods.h"
#include "stages/import_counters.h"
#include "stages/key_map.h"
#include "stages/mag_detail_writer.h"
#include "stages/periodic_commit.h"
#include "stages/source_dates.h"
#include "stages/stage_failure.h"
#include "stages/warehouse_item_key.h"
#include "stages/warehouse_values.h"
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
      ClearCounters(stage_);
      if (!ReadPages()) return;
      if (!c_.log.Terminated()) {
        c_.hooks.RunAfterHook(kHookStage);
        c_.log.AddLog(std::string(kTotalIndent) + CountersText(stage_));
        if (auto rate = RateLine(kTotalIndent, total_rows_, total_ms_)) c_.log.AddLog(*rate);
      }
      c_.log.AddLog("");
    } catch (const std::exception&) {
      ReportAndStop(c_.log, 2, std::current_exception());
    }
  }

 private:
  // False when the stage has to leave (a stop request or an error of a page).
  bool ReadPages() {
    SourceQuery& query = c_.source.page;
    query.Close();
    query.SetSqlLines(ItemPageSql());
    procedure_.emplace(c_.crm.IBSPMD());
    fb::Transaction& transaction = c_.crm.Transaction();
    ItemPaging paging;
    while (paging.PageToRead()) {
      ImportCounters page;
      ClearCounters(page);
      int processed = 0;
      std::uint32_t start = platform::TickCount();
      try {
        query.Close();
        paging.BindKey(query);
        query.ParamByName("MAXID").SetInteger(c_.run.LastWarehouseDocId);
        BindAnalysisStart(query, c_.options.OkresAnalizy);
        OpenTimed(query, true, kPageIndent, c_.log);
        paging.PageOpened(query);
        start = platform::TickCount();
        c_.log.AddDetail("Akcja lNumerDok Lp Id IdMagDetailZew)");
        for (; !query.Eof(); query.Next()) {
          if (c_.log.Terminated()) {
            // The items of an unfinished stretch are not kept.
            RollbackTrans(transaction, "");
            return false;
          }
          const ItemPosition item = ItemAt(query);
          if (!paging.LeftForNextPage(item)) {
            StartTrans(transaction, "");
            ++processed;
            HandleRow(query, item, page);
            CommitEveryRows(transaction, processed, "");
          }
          c_.log.ProgressStep();
        }
        CommitTrans(transaction, "");
      } catch (const std::exception&) {
        // The page's summary still tells what it did before the error.
        FinishPage(page, processed, start);
        RollbackTrans(transaction, "");
        ReportAndStop(c_.log, 1, std::current_exception());
        return false;
      }
      FinishPage(page, processed, start);
      if (c_.log.Terminated()) return false;
    }
    return true;
  }

  void FinishPage(const ImportCounters& page, int processed, std::uint32_t start) {
    if (c_.log.Terminated()) return;
    c_.log.AddLog(std::string(kPageIndent) + CountersText(page));
    const std::uint32_t page_ms = TicksSince(start);
    total_ms_ += page_ms;
    AddCounters(stage_, page);
    total_rows_ += static_cast<std::uint64_t>(processed);
    if (auto rate = RateLine(kPageIndent, static_cast<std::uint64_t>(processed), page_ms)) c_.log.AddLog(*rate);
  }

  void HandleRow(const SourceQuery& q, ItemPosition item, ImportCounters& page) {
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
    const WriteAnswer answer = WriteWarehouseItem(*procedure_, key_map::kSourceSystem, c_.options, r);
    Count(ActionOf(answer), answer.id, page);
  }

  void Count(int action, int id, ImportCounters& page) {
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
      c_.log.AddDetail(std::string(prefix) + " " + std::to_string(record_.LP) + " " + std::to_string(id) + " " +
                       record_.MAGDETAILZEW);
  }

  StageContext& c_;
  ImportCounters stage_;
  std::optional<WarehouseItemProcedure> procedure_;
  TMagDetail record_;
  std::uint64_t total_rows_ = 0;
  std::uint32_t total_ms_ = 0;
};

}  // namespace

void TThImport::ImportWarehouseItems() {
  StageContext context = Context();
  WarehouseItems(context).Run();
}

}  // namespace zv
