// The payments booked against sales documents: lines below -100 of a document.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/formatting.h"
#include "platform/text.h"
#include "source/source_query.h"
#include "stages/document_paging.h"
#include "stages/invoice_payment_writer.h"
#include "stages/invoice_rules.h"
#include "stages/key_map.h"
#include "stages/periodic_commit.h"
#include "stages/source_dates.h"
#include "stages/stage_errors.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

constexpr int kHookStage = 8;  // _FAKWPLATY

// Payments of the analysed period, one page in document and line order; only
// documents up to the highest one the headers handled, when they handled any.
std::vector<std::string> PaymentPageSql(bool up_to_last_invoice) {
  std::vector<std::string> lines{"select TOP " + std::to_string(kPageRows),
                                 "  E_ID,",
                                 "  E_LP,",
                                 "  cast (E_DATA - 36163 as datetime) as DATA,",
                                 "  E_CENAT,",
                                 "  E_RECEPTURA",
                                 "from TRANELEM",
                                 "where E_LP < -100",
                                 ItemPaging::kAfterKeyLine};
  if (up_to_last_invoice) lines.emplace_back("  AND E_ID <= :MAXID");
  lines.push_back(SinceAnalysisStartLine("E_DATA"));
  lines.emplace_back("ORDER BY E_ID, E_LP");
  return lines;
}

// The total of payments of one sales document the source still has as closed.
std::vector<std::string> InvoiceTotalSql() {
  std::vector<std::string> lines{"SELECT H_ID, H_SUMAWPLAT FROM TRANHEAD"};
  lines.insert(lines.end(), kClosedSalesDocuments.begin(), kClosedSalesDocuments.end());
  lines.emplace_back("  AND H_ID = :H_ID");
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
    } catch (const std::exception& e) {
      Report(2, e);
      return;
    }
    if (!skipped) {
      try {
        if (!ReadPages()) return;
      } catch (const std::exception& e) {
        RollbackTrans(c_.crm.Transaction(), "");
        Report(1, e);
        return;
      }
    }
    if (c_.log.Terminated()) return;
    try {
      // Before the rows are reached the start is 0, as the tick count's origin.
      const std::uint32_t elapsed = TicksSince(start_);
      c_.hooks.RunAfterHook(kHookStage);
      c_.log.AddLog("  Nowych: " + std::to_string(added_) + ", zaktualizowanych: " + std::to_string(updated_) +
                    ", starych: " + std::to_string(unchanged_) + ", bez nagłówka: " + std::to_string(no_invoice_));
      if (auto rate = RateLine(kTotalIndent, static_cast<std::uint64_t>(rows_), elapsed)) c_.log.AddLog(*rate);
      if (!skipped) c_.log.AddLog("");
    } catch (const std::exception& e) {
      Report(2, e);
    }
  }

 private:
  // False when the stage has to leave at once (a stop request).
  bool ReadPages() {
    const bool bounded = c_.run.LastInvoiceId > 0;
    SourceQuery& query = c_.source.page;
    query.Close();
    query.SetSqlLines(PaymentPageSql(bounded));
    SourceQuery& totals = c_.source.invoice_totals;
    totals.Close();
    totals.SetSqlLines(InvoiceTotalSql());
    c_.log.AddDetail("Akcja NumerStr DataWplaty Kwota");
    params_.emplace(PaymentParams(c_.crm.IBSPFW()));
    fb::Transaction& transaction = c_.crm.Transaction();
    ItemPaging paging;
    while (paging.PageToRead()) {
      query.Close();
      paging.BindKey(query);
      if (bounded) query.ParamByName("MAXID").SetInteger(c_.run.LastInvoiceId);
      BindAnalysisStart(query, c_.options.OkresAnalizy);
      OpenTimed(query, true, kTotalIndent, c_.log);
      paging.PageOpened(query);
      if (start_ == 0) start_ = platform::TickCount();
      for (; !query.Eof(); query.Next()) {
        if (c_.log.Terminated()) {
          // What was written stays: every row is whole, as in a committed stretch.
          CommitTrans(transaction, "");
          return false;
        }
        if (!paging.LeftForNextPage(ItemAt(query))) {
          ++rows_;
          HandleRow(query);
        }
        c_.log.ProgressStep();
        CommitEveryRows(transaction, rows_, "");
      }
    }
    CommitTrans(transaction, "");
    return true;
  }

  void HandleRow(const SourceQuery& q) {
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
    if (r.AIDHEAD == -1) {
      if (const std::optional<double> total = InvoiceTotal(document)) {
        r.AWPLATA = *total;
        r.AAKTUALIZUJWPLATE = 1;
      }
    }

    StartTrans(c_.crm.Transaction(), "");
    const WriteAnswer answer = WritePayment(*params_, key_map::kSourceSystem, c_.options, r);
    const auto date_and_amount = [&] { return fmt_settings::DateToStr(date) + " " + fmt_settings::CurrToStr(amount); };
    switch (ActionOf(answer)) {
      case 0:
        ++added_;
        c_.log.AddDetail("FW DOD " + r.ANUMER_STR + " " + date_and_amount());
        break;
      case 1:
        ++unchanged_;
        c_.log.AddDetail("FW STA " + r.ANUMER_STR + " " + date_and_amount());
        break;
      case 2:
        ++updated_;
        c_.log.AddDetail("FW AKT " + r.ANUMER_STR + " " + date_and_amount());
        break;
      case 6:
        ++no_invoice_;
        c_.log.AddDetail("FW BRK 'xxxx' " + date_and_amount());
        c_.log.AddRejection("Brak faktury. Wpłata z dnia :" + fmt_settings::DateToStr(date) +
                            ", kwota: " + fmt_settings::CurrToStr(amount));
        break;
      default: break;
    }
  }

  // The source's total of payments of a closed sales document the run did
  // not handle; asked once for consecutive payments of one document.
  std::optional<double> InvoiceTotal(std::int32_t document) {
    if (last_total_document_ == document) return last_total_;
    SourceQuery& totals = c_.source.invoice_totals;
    totals.Close();
    totals.ParamByName("H_ID").SetInteger(document);
    totals.Open();
    last_total_ = totals.Eof() ? std::nullopt : std::optional<double>(totals.FieldByName("H_SUMAWPLAT").AsFloat());
    totals.Close();
    last_total_document_ = document;
    return last_total_;
  }

  void Report(int n, const std::exception& e) {
    c_.log.ReportError(StageExceptionText(n, e));
    c_.log.Terminate();
  }

  StageContext& c_;
  std::optional<ProcedureParams> params_;
  TFakWplaty record_;
  std::optional<std::int32_t> last_total_document_;
  std::optional<double> last_total_;
  std::int32_t added_ = 0, unchanged_ = 0, updated_ = 0, no_invoice_ = 0;
  int rows_ = 0;
  std::uint32_t start_ = 0;
};

}  // namespace

void TThImport::ImportInvoicePayments() {
  StageContext context = Context();
  InvoicePayments(context).Run();
}

}  // namespace zv
