// The items of the sales documents the invoice headers handled in this run.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/text.h"
#include "source/source_query.h"
#include "stages/document_paging.h"
#include "stages/goods.h"
#include "stages/import_counters.h"
#include "stages/invoice_item_rules.h"
#include "stages/invoice_item_writer.h"
#include "stages/key_map.h"
#include "stages/periodic_commit.h"
#include "stages/source_dates.h"
#include "stages/stage_errors.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

constexpr int kHookStage = 7;  // _FAKDETAIL

// Counter slots.
enum Slot { kAdded, kUnchanged, kUpdated, kNoHeader, kNoProduct };

constexpr const char* kNameLines[] = {"F_L1", "F_L2", "F_L3", "F_L4", "F_L5", "F_L6", "F_L7", "F_L8", "F_L9"};

// The item rows of one page, in document and line order, with their free-text
// lines; only documents up to the highest one the headers handled.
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
  lines.insert(lines.end(), {"  E_RECEPTURA", ",F_L1, F_L2, F_L3, F_L4, F_L5, F_L6, F_L7, F_L8, F_L9", "from TRANELEM",
                             "LEFT JOIN FAKTELEM ON E_ID = F_ID AND E_LP = F_LP", "where E_TYP in (1, 2, 26)",
                             "  and E_LP >0", ItemPaging::kAfterKeyLine, "  AND E_ID <= :MAXID",
                             SinceAnalysisStartLine("E_DATA"), "ORDER BY E_ID, E_LP"});
  return lines;
}

class InvoiceItems {
 public:
  explicit InvoiceItems(StageContext& context) : c_(context) {}

  void Run() {
    if (!c_.options.ImportDokHandlowych) return;
    bool skipped = false;
    try {
      c_.log.AddLog("Import elementów faktur...");
      ClearCounters(stage_);
      skipped = OptionBit(c_.hooks.RunBeforeHook(kHookStage).result, 0);
      if (!skipped && !ReadPages()) return;
      if (c_.log.Terminated()) return;
      c_.hooks.RunAfterHook(kHookStage);
      c_.log.AddLog(std::string(kTotalIndent) + CountersText(stage_));
      if (auto rate = RateLine(kTotalIndent, total_rows_, total_ms_)) c_.log.AddLog(*rate);
      if (!skipped) c_.log.AddLog("");
    } catch (const std::exception& e) {
      c_.log.ReportError(StageExceptionText(2, e));
      c_.log.Terminate();
    }
  }

 private:
  // False when the stage has to leave (a stop request or an error of a page).
  bool ReadPages() {
    SourceQuery& query = c_.source.page;
    query.Close();
    query.SetSqlLines(ItemPageSql());
    c_.log.AddDetail("Akcja E_KOD E_ID Lp");
    params_.emplace(InvoiceItemParams(c_.crm.IBSPFD()));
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
        query.ParamByName("MAXID").SetInteger(c_.run.LastInvoiceId);
        BindAnalysisStart(query, c_.options.OkresAnalizy);
        OpenTimed(query, true, kPageIndent, c_.log);
        paging.PageOpened(query);
        start = platform::TickCount();
        for (; !query.Eof(); query.Next()) {
          if (c_.log.Terminated()) {
            // What was written stays: every row is whole, as in a committed stretch.
            CommitTrans(transaction, "");
            return false;
          }
          if (!paging.LeftForNextPage(ItemAt(query))) {
            ++processed;
            HandleRow(query, page);
          }
          c_.log.ProgressStep();
          CommitEveryRows(transaction, processed, "");
        }
        CommitTrans(transaction, "");
      } catch (const std::exception& e) {
        // The page's summary still tells what it did before the error.
        FinishPage(page, processed, start);
        RollbackTrans(transaction, "");
        c_.log.ReportError(StageExceptionText(1, e));
        c_.log.Terminate();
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
    if (auto rate = RateLine(kPageIndent, static_cast<std::uint64_t>(processed), page_ms)) c_.log.AddLog(*rate);
    total_ms_ += page_ms;
    total_rows_ += static_cast<std::uint64_t>(processed);
    AddCounters(stage_, page);
  }

  void HandleRow(const SourceQuery& q, ImportCounters& page) {
    const std::string code = q.FieldByName("E_KOD").AsString();
    // The product is brought in even when its document is passed over. A
    // blank code names no product; it must never reach the single-product
    // import, for which an empty code means the whole phase.
    const int product = text::Trim(code).empty() ? -1 : stages::ImportGoods(c_, code);
    const std::string document = q.FieldByName("E_ID").AsString();
    const CacheLookup header = c_.cache.Lookup(CacheKind::kInvoices, document);
    if (!header.found) return;

    TFakDetail& r = record_;
    const int line = q.FieldByName("E_LP").AsInteger();
    r.AIDHEAD = header.value;
    r.AIDFAKTURYZEW.clear();
    r.AIDTOWARUZEW = code;
    r.ANUMERDOKZEW = document + "_" + q.FieldByName("E_LP").AsString();
    r.AOPIS = text::Trim(q.FieldByName("E_CECHA").AsString());
    r.ALP = line;
    r.AIDMAGAZYNU = -1;
    for (std::size_t i = 0; i < name_lines_.size(); ++i) name_lines_[i] = q.FieldByName(kNameLines[i]).AsString();
    r.ANAZWA = InvoiceItemName(q.FieldByName("E_NAZWA").AsString(), name_lines_);
    const SourceField vat = q.FieldByName("E_PODATEK");
    VatRate rate = VatRateOf(vat.IsNull() ? std::nullopt : std::optional<std::string>(vat.AsString()));
    r.AVAT = rate.rate;
    r.AVATNAZWA = std::move(rate.name);
    r.ASWW.clear();
    r.AJM = q.FieldByName("E_JM").AsString();
    r.AILOSC = q.FieldByName("E_ILE").AsFloat();
    r.AIDETAPU = r.AIDGRUPY1 = r.AIDGRUPY2 = r.AIDGRUPY3 = r.AIDGRUPY4 = r.AIDGRUPY5 = -1;
    r.AARC = 0;
    r.AEXXID = -1;
    r.ASYNC = 1;
    r.AUSUNIETY = 0;
    r.AWLASNANETTO = 0;
    r.AZAKUPNETTO = q.FieldByName("E_CENAZ").AsFloat();
    const double price = q.FieldByName("E_CENAT").AsFloat();
    r.ACENANETTO = price;
    r.ARABATNETTO = price - q.FieldByName("E_CENAF").AsFloat();
    r.AIDTOWARU = product;

    StartTrans(c_.crm.Transaction(), "");
    const WriteAnswer answer = WriteInvoiceItem(*params_, key_map::kSourceSystem, c_.options, r);
    const auto log_key = [&] { return code + " " + document + " " + std::to_string(line); };
    switch (ActionOf(answer)) {
      case 0:
        ++page.slot[kAdded];
        c_.log.AddDetail("FD DOD " + log_key());
        break;
      case 1:
        ++page.slot[kUnchanged];
        c_.log.AddDetail("FD STA " + log_key());
        break;
      case 2:
        ++page.slot[kUpdated];
        if (c_.options.LogSzczegolowy) c_.log.AddDetail("FD AKT " + log_key() + DescribeInvoiceItem(r));
        break;
      case 6:
        ++page.slot[kNoHeader];
        c_.log.AddDetail("FD BRK " + log_key());
        c_.log.AddRejection("fak poz BRK: " + log_key());
        break;
      case 7:
        ++page.slot[kNoProduct];
        c_.log.AddDetail("FD BRT " + log_key());
        c_.log.AddRejection("fak poz BRT: " + log_key());
        break;
      default: break;
    }
  }

  static std::string CountersText(const ImportCounters& n) {
    return "Nowych: " + std::to_string(n.slot[kAdded]) + ", zaktualizowanych: " + std::to_string(n.slot[kUpdated]) +
           ", starych: " + std::to_string(n.slot[kUnchanged]) +
           ", brak nagłówka: " + std::to_string(n.slot[kNoHeader]) +
           ", brak towaru: " + std::to_string(n.slot[kNoProduct]);
  }

  StageContext& c_;
  ImportCounters stage_;
  std::optional<ProcedureParams> params_;
  TFakDetail record_;
  ItemNameLines name_lines_;
  std::uint64_t total_rows_ = 0;
  std::uint32_t total_ms_ = 0;
};

}  // namespace

void TThImport::ImportInvoiceItems() {
  StageContext context = Context();
  InvoiceItems(context).Run();
}

}  // namespace zv
