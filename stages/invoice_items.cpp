// The items of the sales documents the invoice headers handled in this run.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/text.h"
#include "source/source_query.h"
#include "stages/document_pages.h"
#include "stages/document_paging.h"
#include "stages/goods.h"
#include "stages/import_counters.h"
#include "stages/invoice_item_rules.h"
#include "stages/invoice_item_writer.h"
#include "stages/key_map.h"
#include "stages/pending_calls.h"
#include "stages/source_dates.h"
#include "stages/stage_failure.h"
#include "target/calls_per_pack.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

// The stage number passed to the before and after hooks.
constexpr int kHookStage = 7;  // _FAKDETAIL

// Counter slots.
enum Slot { kAdded, kUnchanged, kUpdated, kNoHeader, kNoProduct };

// Column names of the nine free-text lines, read in this order into ItemNameLines.
constexpr const char* kNameLines[] = {"F_L1", "F_L2", "F_L3", "F_L4", "F_L5", "F_L6", "F_L7", "F_L8", "F_L9"};

// The item rows of one page, in document and line order, with their free-text
// lines; only documents up to the highest one the headers handled.
std::vector<std::string> ItemPageSql() {
  // Builds one page's query. The TOP count bounds the page, and the paging key line resumes after
  // the last row of the previous page.
  std::vector<std::string> lines{"select TOP " + std::to_string(kPageRows)};
  for (const char* column : {"E_ID",    "E_LP",      "cast (E_DATA - 36163 as datetime) as DATA",
                             "E_TYP",   "E_KON",     "E_KOD",
                             "E_NAZWA", "E_CECHA",   "E_ILE",
                             "E_JM",    "E_OP",      "E_JM2",
                             "E_CENAZ", "E_CENA0",   "E_CENAW",
                             "E_CENAT", "E_CENAF",   "E_WAL",
                             "E_GR",    "E_POKWOTA", "E_PODATEK"})
    lines.push_back("  " + std::string(column) + ",");
  // The LEFT JOIN keeps items that have no FAKTELEM row, with NULL free-text lines. E_LP > 0
  // leaves out lines at zero and below. :MAXID and the analysis-start line are bound per page. The
  // ORDER BY matches the (E_ID, E_LP) paging key.
  lines.insert(lines.end(), {"  E_RECEPTURA", ",F_L1, F_L2, F_L3, F_L4, F_L5, F_L6, F_L7, F_L8, F_L9", "from TRANELEM",
                             "LEFT JOIN FAKTELEM ON E_ID = F_ID AND E_LP = F_LP", "where E_TYP in (1, 2, 26)",
                             "  and E_LP >0", ItemPaging::kAfterKeyLine, "  AND E_ID <= :MAXID",
                             SinceAnalysisStartLine("E_DATA"), "ORDER BY E_ID, E_LP"});
  return lines;
}

// Runs one item import: reads source pages, queues one procedure call per item whose document
// header was handled, and counts each answer.
class InvoiceItems {
 public:
  explicit InvoiceItems(StageContext& context) : c_(context) {}

  // Does nothing when sales documents are not imported.
  void Run() {
    if (!c_.options.ImportDokHandlowych) return;
    bool skipped = false;
    try {
      c_.log.AddLog("Import elementów faktur...");
      // Bit 0 of the before-hook result skips the reading, but the after hook and the totals still
      // run.
      skipped = OptionBit(c_.hooks.RunBeforeHook(kHookStage).result, 0);
      // When ReadPages returns false, the stage leaves without the after hook or totals.
      if (!skipped && !ReadPages()) return;
      if (c_.log.Terminated()) return;
      c_.hooks.RunAfterHook(kHookStage);
      totals_.LogTotals(c_.log);
      if (!skipped) c_.log.AddLog("");
    } catch (const PageFailure& failure) {
      // A page failure is handed to the totals, together with the CRM transaction.
      totals_.GiveUpAfterPage(c_.log, c_.crm.Transaction(), failure);
    } catch (const std::exception&) {
      // Any other error is reported with level 2 and stops the stage.
      ReportAndStop(c_.log, 2, std::current_exception());
    }
  }

 private:
  // False when the stage has to leave at once (a stop request).
  bool ReadPages() {
    SourceQuery& query = c_.source.page;
    query.Close();
    query.SetSqlLines(ItemPageSql());
    c_.log.AddDetail("Akcja E_KOD E_ID Lp");
    // The procedure's parameters are looked up once here and reused for every row.
    params_.emplace(InvoiceItemParams(c_.crm.IBSPFD()));
    calls_ = std::make_unique<PendingCalls>(c_.crm.IBSPFD(), CallsPerPack(c_.crm.DatabaseName()));
    const PendingCallsScope pending(c_.pending, *calls_);
    ItemPaging paging;
    return ReadDocumentPages({c_.log, query, *calls_, c_.crm.Transaction(), OnStop::kKeepWritten}, paging,
                             {.bind =
                                  [this](SourceQuery& q) {
                                    // MAXID is always bound to the last invoice id the header
                                    // stage recorded.
                                    q.ParamByName("MAXID").SetInteger(c_.run.LastInvoiceId);
                                    BindAnalysisStart(q, c_.options.OkresAnalizy);
                                  },
                              .row = [this](const SourceQuery& q, ImportCounters& page) { HandleRow(q, page); },
                              .done = [this](const PageDone& page) { totals_.AddPage(c_.log, page); }});
  }

  // Handles one source row: brings in its product, then queues the item call if its document has a
  // header.
  void HandleRow(const SourceQuery& q, ImportCounters& page) {
    const std::string code = q.FieldByName("E_KOD").AsString();
    // The product is brought in even when its document is passed over. A
    // blank code names no product; it must never reach the single-product
    // import, for which an empty code means the whole phase.
    const int product = text::Trim(code).empty() ? -1 : stages::ImportGoods(c_, code);
    const std::string document = q.FieldByName("E_ID").AsString();
    // The header's CRM id comes from the cache of invoices handled in this run.
    const CacheLookup header = c_.cache.Lookup(CacheKind::kInvoices, document);
    // A row whose document is not in the cache gets no call and no counter; only its product
    // import has happened.
    if (!header.found) return;

    // record_ is reused across rows, and every field is reassigned below, so no value carries over
    // from the previous row.
    TFakDetail& r = record_;
    const int line = q.FieldByName("E_LP").AsInteger();
    r.AIDHEAD = header.value;
    r.AIDFAKTURYZEW.clear();
    r.AIDTOWARUZEW = code;
    // The external document number joins the document and the line; for example, E_ID "123" with
    // E_LP 4 gives "123_4".
    r.ANUMERDOKZEW = document + "_" + q.FieldByName("E_LP").AsString();
    r.AOPIS = text::Trim(q.FieldByName("E_CECHA").AsString());
    r.ALP = line;
    r.AIDMAGAZYNU = -1;
    for (std::size_t i = 0; i < name_lines_.size(); ++i) name_lines_[i] = q.FieldByName(kNameLines[i]).AsString();
    r.ANAZWA = InvoiceItemName(q.FieldByName("E_NAZWA").AsString(), name_lines_);
    const SourceField vat = q.FieldByName("E_PODATEK");
    // A NULL rate gives VatRateOf(nullopt), which is {0, "0%"}.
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
    // The discount is the gap between the two prices; for example, E_CENAT 100 and E_CENAF 90 give
    // 10.
    r.ARABATNETTO = price - q.FieldByName("E_CENAF").AsFloat();
    r.AIDTOWARU = product;

    StartTrans(c_.crm.Transaction(), "");
    SetInvoiceItem(*params_, key_map::kSourceSystem, c_.options, r);
    // The record is copied into the closure because record_ is overwritten by later rows before
    // the pack's answers arrive. page is captured by reference, so the counts land in the current
    // page's counters.
    calls_->Add([this, &page, record = r,
                 log_key = code + " " + document + " " + std::to_string(line)](const PendingCalls::Outputs& outputs) {
      Written(InvoiceItemAnswer(*params_, outputs), page, record, log_key);
    });
  }

  // What an item's answer leaves: its counter and its lines.
  void Written(const WriteAnswer& answer, ImportCounters& page, const TFakDetail& r, const std::string& key) {
    // Only answer codes 0, 1, 2, 6 and 7 are counted or logged; any other code leaves no trace.
    switch (ActionOf(answer)) {
      case 0:
        ++page.slot[kAdded];
        c_.log.AddDetail("FD DOD " + key);
        break;
      case 1:
        ++page.slot[kUnchanged];
        c_.log.AddDetail("FD STA " + key);
        break;
      case 2:
        ++page.slot[kUpdated];
        // An update is logged only under detailed logging, with every sent value appended.
        if (c_.options.LogSzczegolowy) c_.log.AddDetail("FD AKT " + key + DescribeInvoiceItem(r));
        break;
      case 6:
        ++page.slot[kNoHeader];
        c_.log.AddDetail("FD BRK " + key);
        c_.log.AddRejection("fak poz BRK: " + key);
        break;
      case 7:
        ++page.slot[kNoProduct];
        c_.log.AddDetail("FD BRT " + key);
        c_.log.AddRejection("fak poz BRT: " + key);
        break;
      default: break;
    }
  }

  // Renders the five counter slots for the page and total log lines.
  static std::string CountersText(const ImportCounters& n) {
    return "Nowych: " + std::to_string(n.slot[kAdded]) + ", zaktualizowanych: " + std::to_string(n.slot[kUpdated]) +
           ", starych: " + std::to_string(n.slot[kUnchanged]) +
           ", brak nagłówka: " + std::to_string(n.slot[kNoHeader]) +
           ", brak towaru: " + std::to_string(n.slot[kNoProduct]);
  }

  StageContext& c_;
  PageTotals totals_{CountersText};
  std::optional<ProcedureParams> params_;
  std::unique_ptr<PendingCalls> calls_;
  // A buffer reused per row; see HandleRow.
  TFakDetail record_;
  ItemNameLines name_lines_;
};

}  // namespace

void TThImport::ImportInvoiceItems() {
  // A fresh context and stage object are built for each call, so no counters carry over between
  // runs.
  StageContext context = Context();
  InvoiceItems(context).Run();
}

}  // namespace zv
