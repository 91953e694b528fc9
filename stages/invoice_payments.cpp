// The payments booked against sales documents: lines below -100 of a document.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/formatting.h"
#include "platform/text.h"
#include "source/source_query.h"
#include "stages/document_pages.h"
#include "stages/document_paging.h"
#include "stages/import_counters.h"
#include "stages/invoice_payment_writer.h"
#include "stages/invoice_rules.h"
#include "stages/key_map.h"
#include "stages/pending_calls.h"
#include "stages/source_dates.h"
#include "stages/stage_failure.h"
#include "target/calls_per_pack.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

constexpr int kHookStage = 8;  // _FAKWPLATY

// Counter slots.
enum Slot { kAdded, kUnchanged, kUpdated, kNoInvoice };

// Payments of the analysed period, one page in document and line order; only
// documents up to the highest one the headers handled, when they handled any.
// Beside each payment its document's H_ID and total of payments (H_SUMAWPLAT)
// when the source has it as a closed sales document, else NULL: the total a
// payment of a document the run did not handle carries, read with the page
// rather than asked for row by row.
std::vector<std::string> PaymentPageSql(bool up_to_last_invoice) {
  std::vector<std::string> lines{"select TOP " + std::to_string(kPageRows),
                                 "  E_ID,",
                                 "  E_LP,",
                                 "  cast (E_DATA - 36163 as datetime) as DATA,",
                                 "  E_CENAT,",
                                 "  E_RECEPTURA,",
                                 "  H_ID,",
                                 "  H_SUMAWPLAT",
                                 "from TRANELEM",
                                 "LEFT JOIN TRANHEAD ON H_ID = E_ID"};
  const std::vector<std::string> closed = ClosedSalesDocuments("  AND ");
  lines.insert(lines.end(), closed.begin(), closed.end());
  lines.insert(lines.end(), {"where E_LP < -100", ItemPaging::kAfterKeyLine});
  if (up_to_last_invoice) lines.emplace_back("  AND E_ID <= :MAXID");
  lines.push_back(SinceAnalysisStartLine("E_DATA"));
  lines.emplace_back("ORDER BY E_ID, E_LP");
  return lines;
}

class InvoicePayments {
 public:
  explicit InvoicePayments(StageContext& context) : c_(context) {}

  void Run() {
    if (!c_.options.ImportDokHandlowych) return;
    bool skipped = false;
    try {
      c_.log.AddLog("Import zapisów księgowych do faktur...");
      skipped = OptionBit(c_.hooks.RunBeforeHook(kHookStage).result, 0);
    } catch (const std::exception&) {
      ReportAndStop(c_.log, 2, std::current_exception());
      return;
    }
    if (!skipped) {
      try {
        if (!ReadPages()) return;
      } catch (const PageFailure& failure) {
        GiveUpAfterPage(c_.log, c_.crm.Transaction(), failure);
        return;
      } catch (const std::exception&) {
        RollbackTrans(c_.crm.Transaction(), "");
        ReportAndStop(c_.log, 1, std::current_exception());
        return;
      }
    }
    if (c_.log.Terminated()) return;
    try {
      // Before the rows are reached the start is 0, as the tick count's origin.
      const std::uint32_t elapsed = TicksSince(start_);
      c_.hooks.RunAfterHook(kHookStage);
      c_.log.AddLog("  Nowych: " + std::to_string(counters_.slot[kAdded]) +
                    ", zaktualizowanych: " + std::to_string(counters_.slot[kUpdated]) +
                    ", starych: " + std::to_string(counters_.slot[kUnchanged]) +
                    ", bez nagłówka: " + std::to_string(counters_.slot[kNoInvoice]));
      if (auto rate = RateLine(kTotalIndent, static_cast<std::uint64_t>(rows_), elapsed)) c_.log.AddLog(*rate);
      if (!skipped) c_.log.AddLog("");
    } catch (const std::exception&) {
      ReportAndStop(c_.log, 2, std::current_exception());
    }
  }

 private:
  // False when the stage has to leave at once (a stop request).
  bool ReadPages() {
    const bool bounded = c_.run.LastInvoiceId > 0;
    SourceQuery& query = c_.source.page;
    query.Close();
    query.SetSqlLines(PaymentPageSql(bounded));
    c_.log.AddDetail("Akcja NumerStr DataWplaty Kwota");
    params_.emplace(PaymentParams(c_.crm.IBSPFW()));
    calls_ = std::make_unique<PendingCalls>(c_.crm.IBSPFW(), CallsPerPack(c_.crm.DatabaseName()));
    ItemPaging paging;
    // The pages read as the one result of all payments: counted, committed
    // and timed through all of them.
    return ReadDocumentPages(
        {c_.log, query, *calls_, c_.crm.Transaction(), OnStop::kKeepWritten, PageStretch::kWholePhase}, paging,
        {.bind =
             [this, bounded](SourceQuery& q) {
               if (bounded) q.ParamByName("MAXID").SetInteger(c_.run.LastInvoiceId);
               BindAnalysisStart(q, c_.options.OkresAnalizy);
             },
         .row = [this](const SourceQuery& q, ImportCounters& page) { HandleRow(q, page); },
         .done =
             [this](const PageDone& page) {
               if (start_ == 0) start_ = page.start;
               rows_ += page.rows;
               AddCounters(counters_, page.counters);
             }});
  }

  void HandleRow(const SourceQuery& q, ImportCounters& page) {
    TFakWplaty& r = record_;
    ResetPayment(r);
    const std::int32_t document = q.FieldByName("E_ID").AsInteger();
    const std::int32_t line = q.FieldByName("E_LP").AsInteger();
    std::string invoice_key = q.FieldByName("E_ID").AsString();
    r.AIDHEAD = -1;
    if (const CacheLookup header = c_.cache.Lookup(CacheKind::kInvoices, invoice_key); header.found) {
      r.AIDHEAD = header.value;
    } else {
      invoice_key = text::Trim(invoice_key);
    }
    r.AIDFAKTURYZEW = invoice_key;
    r.AIDFAKTURYWPLATYZEW = r.ANUMERDOKZEW = PaymentKey(document, line);
    r.AEXXID = -1;
    const double amount = q.FieldByName("E_CENAT").AsFloat();
    r.AKWOTA = amount;
    r.AIDTABELIFAKTURYWPLATYZEW = key_map::kInvoicePayment;
    r.AFORMA = PaymentFormOf(q.FieldByName("E_RECEPTURA").AsInteger()).number;
    r.ANUMER = PaymentNumber(line);
    const TDateTime date = q.FieldByName("DATA").AsDateTime();
    r.ADATAWPLATY = r.ADATADOKUMENTU = date;
    r.AAKTUALIZUJWPLATE = 0;
    if (r.AIDHEAD == -1 && !q.FieldByName("H_ID").IsNull()) {
      r.AWPLATA = q.FieldByName("H_SUMAWPLAT").AsFloat();
      r.AAKTUALIZUJWPLATE = 1;
    }

    StartTrans(c_.crm.Transaction(), "");
    SetPayment(*params_, key_map::kSourceSystem, c_.options, r);
    calls_->Add([this, &page, number = r.ANUMER_STR, date, amount](const PendingCalls::Outputs& outputs) {
      Written(PaymentAnswer(*params_, outputs), page, number, date, amount);
    });
  }

  // What a payment's answer leaves: its counter and its lines.
  void Written(const WriteAnswer& answer, ImportCounters& page, const std::string& number, TDateTime date,
               double amount) {
    const auto date_and_amount = [&] { return fmt_settings::DateToStr(date) + " " + fmt_settings::CurrToStr(amount); };
    // A detail line costs a date and an amount formatted: only when it is kept.
    const bool detailed = c_.options.LogSzczegolowy;
    switch (ActionOf(answer)) {
      case 0:
        ++page.slot[kAdded];
        if (detailed) c_.log.AddDetail("FW DOD " + number + " " + date_and_amount());
        break;
      case 1:
        ++page.slot[kUnchanged];
        if (detailed) c_.log.AddDetail("FW STA " + number + " " + date_and_amount());
        break;
      case 2:
        ++page.slot[kUpdated];
        if (detailed) c_.log.AddDetail("FW AKT " + number + " " + date_and_amount());
        break;
      case 6:
        ++page.slot[kNoInvoice];
        if (detailed) c_.log.AddDetail("FW BRK 'xxxx' " + date_and_amount());
        c_.log.AddRejection("Brak faktury. Wpłata z dnia :" + fmt_settings::DateToStr(date) +
                            ", kwota: " + fmt_settings::CurrToStr(amount));
        break;
      default: break;
    }
  }

  StageContext& c_;
  std::optional<ProcedureParams> params_;
  std::unique_ptr<PendingCalls> calls_;
  TFakWplaty record_;
  ImportCounters counters_;
  int rows_ = 0;
  std::uint32_t start_ = 0;
};

}  // namespace

void TThImport::ImportInvoicePayments() {
  StageContext context = Context();
  InvoicePayments(context).Run();
}

}  // namespace zv
