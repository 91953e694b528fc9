// Sales document headers: invoices and receipts.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/text.h"
#include "source/source_query.h"
#include "stages/contractors.h"
#include "stages/document_number.h"
#include "stages/document_pages.h"
#include "stages/document_paging.h"
#include "stages/import_counters.h"
#include "stages/invoice_header_writer.h"
#include "stages/invoice_rules.h"
#include "stages/key_map.h"
#include "stages/pending_calls.h"
#include "stages/source_amounts.h"
#include "stages/source_dates.h"
#include "stages/stage_failure.h"
#include "target/calls_per_pack.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

// Stage number for both hooks. Bit 0 of the before hook's result skips the reading, but Finish
// still runs.
constexpr int kHookStage = 6;  // _FAKHEAD
// The buyer of a retail sale: the default contractor.
constexpr std::string_view kRetailBuyer = "~DETAL";
// An H_TYP of this value marks a receipt: its buyer is always the default contractor, whatever
// H_KON holds.
constexpr int kReceiptType = 26;

// Counter slots, as the summaries print them.
enum Slot { kAdded, kUnchanged, kUpdated, kRefused, kNoContractor };

// The action a header without any contractor gets without a call.
constexpr int kNoContractorAction = 6;

// One run of the invoice header stage. Pages of source headers are mapped to TFakHead records and
// sent as pending calls to the header procedure. Their answers update the counters, the log and
// the invoice caches. record_ is reused for every row, but each queued callback holds its own
// copy, so a later row cannot change what an earlier callback counts.
class InvoiceHeaders {
 public:
  explicit InvoiceHeaders(StageContext& context) : c_(context) {}

  void Run() {
    if (!c_.options.ImportDokHandlowych) return;
    bool skipped = false;
    try {
      // HeaderPaging raises this key as rows are taken; resetting it to 0 makes the first page
      // start at the lowest H_ID.
      c_.run.LastInvoiceId = 0;
      c_.log.AddLog("Import nagłówków faktur...");
      skipped = OptionBit(c_.hooks.RunBeforeHook(kHookStage).result, 0);
      if (!skipped) {
        FindDefaultContractor();
        // When ReadPages returns false on a stop request, the stage leaves without Finish: no
        // after hook runs and the caches are not marked sorted.
        if (!ReadPages()) return;
      }
      // A stop seen after the hook or after the last page also skips Finish.
      if (c_.log.Terminated()) return;
      Finish(skipped);
    } catch (const PageFailure& failure) {
      GiveUpAfterPage(c_.log, c_.crm.Transaction(), failure, "\r\n");
    } catch (const std::exception&) {
      ReportAndStop(c_.log, 2, std::current_exception());
    }
  }

 private:
  // The contractor of retail sales, named by its short name in the configuration.
  void FindDefaultContractor() {
    c_.log.AddLogOnly("Sprawdzanie kontrahenta domyślnego...");
    // The lookup has its own start and commit on the main transaction, so it is finished before
    // any row is written.
    fb::Transaction& transaction = c_.crm.Transaction();
    StartTrans(transaction, "");
    try {
      fb::Query& query = c_.crm.QueryW();
      query.Close();
      // The short name is data: bound, never part of the statement.
      query.SetSql("select first 1 id from KONTRAHENT\r\nwhere skrotnazwy=:SKROTNAZWY\r\nand arc=0 and usuniety=0");
      query.Param("SKROTNAZWY").SetString(c_.options.NazwaSkrotKon);
      query.Open();
      // The result is -1 when no contractor has that short name with arc=0 and usuniety=0; of
      // several matches, only the first is taken.
      default_contractor_ = query.Eof() ? -1 : query.Field(std::size_t{0}).AsInteger();
      query.Close();
      CommitTrans(transaction, "");
    } catch (const std::exception&) {
      c_.crm.QueryW().Close();
      // The query closes before the rollback, and the error is rethrown to Run, which reports it
      // like any other error.
      RollbackTrans(transaction, "");
      throw;
    }
    c_.log.AddLogOnly("ID=" + std::to_string(default_contractor_) + " (-1 -> brak kontrahenta domyślnego)");
    if (default_contractor_ == -1) c_.log.AddLog("Brak kontrahenta dla paragonów");
  }

  // False when the stage has to leave at once (a stop request).
  bool ReadPages() {
    SourceQuery& query = c_.source.page;
    // This source query is shared with other stages, so it is closed before the new statement
    // replaces whatever it held.
    query.Close();
    query.SetSqlLines(HeaderPageSql(ClosedSalesDocuments("WHERE ")));
    c_.log.AddDetail("Akcja Numer_Str NUMERDOKZEW id IdKontrahenta IdKontrahentZew Nazwa");
    // params_ is looked up once per stage run and reused by every row; the pack length comes from
    // the target database.
    params_.emplace(InvoiceHeaderParams(c_.crm.IBSPFH()));
    calls_ = std::make_unique<PendingCalls>(c_.crm.IBSPFH(), CallsPerPack(c_.crm.DatabaseName()));
    // While this scope lives, other single-record imports can reach these calls through
    // c_.pending, as the goods import does when it flushes them before its own query.
    const PendingCallsScope pending(c_.pending, *calls_);
    HeaderPaging paging(c_.run.LastInvoiceId);
    // For each page, bind sets the analysis period, row writes one header into the page's
    // counters, and done hands the finished page to totals_.
    return ReadDocumentPages({c_.log, query, *calls_, c_.crm.Transaction(), OnStop::kKeepWritten}, paging,
                             {.bind = [this](SourceQuery& q) { BindAnalysisStart(q, c_.options.OkresAnalizy); },
                              .row = [this](const SourceQuery& q, ImportCounters& page) { WriteRow(q, page); },
                              .done = [this](const PageDone& page) { totals_.AddPage(c_.log, page); }});
  }

  // A row whose buyer has neither an id nor a code gets no call and is counted as having no
  // contractor; every other row becomes a pending call, counted when its answer arrives. Counting
  // is done only in queued callbacks, so counters and log lines keep the order of the rows.
  void WriteRow(const SourceQuery& q, ImportCounters& page) {
    StartTrans(c_.crm.Transaction(), "");
    TFakHead& r = record_;
    // ResetInvoiceHeader gives every date the current time; the source dates below overwrite all
    // four of them.
    ResetInvoiceHeader(r);
    const auto [contractor, code] = Buyer(q);
    r.AIDTABELIKONTRAHENTZEW = key_map::kContractor;

    const std::string invoice_key = text::Trim(q.FieldByName("H_ID").AsString());

    const std::string number = DocumentNumberKey(
        q.FieldByName("H_NUMER").AsString(), q.FieldByName("H_SERIA").AsString(), q.FieldByName("H_ROK").AsString());
    const std::string mark = q.FieldByName("H_X").AsString();
    // A correction names the invoice it corrects by its number, series and year, and takes that
    // invoice's CRM id from the invoice-number cache.
    if (IsCorrectionMark(mark)) {
      r.ANUMERSTRKOR = DocumentNumberKey(q.FieldByName("H_NZWROT").AsString(), q.FieldByName("H_SZWROT").AsString(),
                                         q.FieldByName("H_RZWROT").AsString());
      // The corrected invoice may be among the calls still pending: then its
      // id comes with their answers.
      if (pending_numbers_.contains(r.ANUMERSTRKOR)) calls_->Flush();
      // Count stores a number only when its answer arrives, so an invoice queued earlier in this
      // run can be in the cache only after the flush above.
      r.AIDFAKTURYKOR = c_.cache.Lookup(CacheKind::kInvoiceNumbers, r.ANUMERSTRKOR).value;
    }
    r.AIDKONTRAHENTA = contractor;
    r.AIDKONTRAHENTZEW = code;
    r.AIDFAKTURYZEW = invoice_key;
    r.ANUMERDOKZEW = number;
    r.ANUMER_STR = number;
    r.AIDTYPU = InvoiceDocumentKind(q.FieldByName("H_TYP").AsInteger(), mark);
    r.ANUMER = q.FieldByName("H_NUMER").AsInteger();
    r.ASUFIX = text::Trim(q.FieldByName("H_SERIA").AsString());
    r.ANAZWA = TwoLineName(q.FieldByName("H_K_NAZWA1").AsString(), q.FieldByName("H_K_NAZWA2").AsString());
    // Apostrophes are removed after trimming: " 12'34 " gives "1234".
    r.ANIP = text::ReplaceAll(text::Trim(q.FieldByName("H_NIP").AsString()), "'", "");
    r.AKOD = text::Trim(q.FieldByName("H_K_KODP").AsString());
    r.AADRES = text::Trim(q.FieldByName("H_K_ADRES1").AsString());
    r.AMIASTO = text::Trim(q.FieldByName("H_K_MIASTO").AsString());
    r.AEXXLOGIN = q.FieldByName("H_USER").AsString();
    r.ADOKUMENT = q.FieldByName("H_DOKUMENT").AsString();
    const PaymentForm payment = PaymentFormOf(q.FieldByName("H_PLATNOSC").AsInteger());
    r.AIDPLATNOSCI = payment.number;
    r.APLATNOSC = std::string(payment.name);
    r.ANETTO = CurrencyValue(q.FieldByName("H_TOTAL"));
    r.AVAT = CurrencyValue(q.FieldByName("H_VAT"));
    r.AWPLATA = q.FieldByName("H_SUMAWPLAT").AsFloat();
    r.AZAOKRAGL = CurrencyValue(q.FieldByName("H_ZAOKRAGLENIE"));
    const TDateTime date = q.FieldByName("DATA").AsDateTime();
    // One source date serves as the document, sale and entry date; only the payment term has a
    // column of its own.
    r.ADATADOKUMENTU = r.ADATASPRZEDAZY = r.ADATAWPISU = date;
    r.ATERMINZAPLATY = q.FieldByName("TERMIN").AsDateTime();
    r.ARABATNETTO = CurrencyValue(q.FieldByName("H_RABAT"));
    r.ARABATVAT = CurrencyValue(q.FieldByName("H_VAT_R"));
    r.ARABATOPIS = text::UpperCase(q.FieldByName("H_RABATO").AsString());
    SetReceiver(q);
    // These three repeat the defaults that ResetInvoiceHeader already set.
    r.AEXXID = -1;
    r.ASTATUS = -1;
    r.ASYNC = 1;
    r.AFAKTURAOPIS = q.FieldByName("H_OPIS").AsString();

    // This branch is taken only when Buyer found no id and named no code; a named code that could
    // not be imported still makes a call.
    if (contractor == -1 && code.empty()) {
      // No call: the row's lines follow those of the rows before it. Retail
      // sales without a default contractor can be most of the rows, so they
      // wait behind the pending calls instead of sending them.
      calls_->Then(
          [this, invoice_key, &page, record = r] { Count(kNoContractorAction, -1, invoice_key, page, record); });
      return;
    }
    // A contractor imported on the spot ran its hooks, which commit the main
    // transaction: the row's call needs it started again.
    StartTrans(c_.crm.Transaction(), "");
    SetInvoiceHeader(*params_, key_map::kSourceSystem, c_.options, r);
    // A multiset, because one number can be pending in several calls. Each answer removes a single
    // copy, so the number counts as pending until its last call is answered.
    pending_numbers_.insert(r.ANUMER_STR);
    calls_->Add([this, invoice_key, &page, record = r](const PendingCalls::Outputs& outputs) {
      // Erasing by iterator removes this one copy, not every copy of the number.
      if (const auto it = pending_numbers_.find(record.ANUMER_STR); it != pending_numbers_.end())
        pending_numbers_.erase(it);
      const WriteAnswer answer = InvoiceHeaderAnswer(*params_, outputs);
      // Count receives the record copied when the call was queued, not record_, which later rows
      // overwrite.
      Count(ActionOf(answer), answer.id, invoice_key, page, record);
    });
  }

  struct BuyerRef {
    int id = -1;
    std::string code;
  };
  // The buyer: the default contractor for retail sales, else the contractor
  // the code names, imported on the spot when the run has not written it yet.
  BuyerRef Buyer(const SourceQuery& q) {
    const std::string kon = q.FieldByName("H_KON").AsString();
    // The comparison is made before trimming, so " ~DETAL" is not taken as a retail sale here.
    if (q.FieldByName("H_TYP").AsInteger() == kReceiptType || kon == kRetailBuyer) return {default_contractor_, {}};
    // A blank code names nobody; it must never reach the single-contractor
    // import, for which an empty code means the whole phase.
    const std::string code = text::Trim(kon);
    // A positive default contractor gives its id; 0 or -1 gives -1, and with no code such a row
    // later gets no call.
    if (code.empty()) return {default_contractor_ > 0 ? default_contractor_ : -1, {}};
    // The untrimmed H_KON is passed, as the source holds it; -1 means the import gave no id.
    const int id = stages::ImportContractors(c_, kon);
    if (id != -1) return {id, {}};
    // The short name is matched ignoring case. The default contractor, which may be -1, goes out
    // together with the code, so the row still makes a call.
    if (text::UpperCase(code) == text::UpperCase(c_.options.NazwaSkrotKon)) return {default_contractor_, code};
    return {-1, code};
  }

  void SetReceiver(const SourceQuery& q) {
    TFakHead& r = record_;
    const std::string odb = q.FieldByName("H_ODB").AsString();
    // A receiver found in the contractor cache is sent by id only. Otherwise it is sent by its
    // trimmed code, and also by the default contractor's id when that code equals the configured
    // short name exactly; case counts here, unlike in Buyer.
    if (const CacheLookup cached = c_.cache.Lookup(CacheKind::kContractors, odb); cached.found) {
      r.AIDODBIORCY = cached.value;
    } else {
      r.AIDODBIORCYZEW = text::Trim(odb);
      if (r.AIDODBIORCYZEW == c_.options.NazwaSkrotKon) r.AIDODBIORCY = default_contractor_;
    }
    r.AODBIORCANAZWA = TwoLineName(q.FieldByName("H_O_NAZWA1").AsString(), q.FieldByName("H_O_NAZWA2").AsString());
    r.AODBIORCAKOD = text::Trim(q.FieldByName("H_O_KODP").AsString());
    r.AODBIORCAADRES = text::Trim(q.FieldByName("H_O_ADRES1").AsString());
    r.AODBIORCAMIASTO = text::Trim(q.FieldByName("H_O_MIASTO").AsString());
  }

  // Actions 0 to 2 are counted as added, unchanged or updated, and their id is stored under both
  // the source key and the document number. Action 5 is a refusal and 6 a missing contractor. Any
  // other code is neither counted nor logged.
  void Count(int action, int id, const std::string& invoice_key, ImportCounters& page, const TFakHead& r) {
    const std::string numbers = r.ANUMER_STR + " " + r.ANUMERDOKZEW;
    const auto described = [&](std::string_view prefix, int shown_id, int shown_contractor) {
      return std::string(prefix) + numbers + " " + std::to_string(shown_id) + " " + std::to_string(shown_contractor) +
             " " + r.AIDKONTRAHENTZEW + " " + r.ANAZWA;
    };
    switch (action) {
      case 0:
      case 1:
      case 2: {
        static constexpr std::string_view kPrefix[] = {"FH DOD ", "FH STA ", "FH AKT "};
        // 0 maps to kAdded, 1 to kUnchanged and 2 to kUpdated; the same action also picks the
        // prefix from kPrefix.
        ++page.slot[static_cast<std::size_t>(action == 0 ? kAdded : action == 1 ? kUnchanged : kUpdated)];
        if (c_.options.LogSzczegolowy) c_.log.AddDetail(described(kPrefix[action], id, r.AIDKONTRAHENTA));
        c_.cache.Store(CacheKind::kInvoices, invoice_key, id);
        // A later correction reads this number cache for its AIDFAKTURYKOR.
        c_.cache.Store(CacheKind::kInvoiceNumbers, r.ANUMER_STR, id);
        break;
      }
      // Refusals are always logged, while the success lines need LogSzczegolowy.
      case 5:
        ++page.slot[kRefused];
        c_.log.AddDetail("FH BLD " + numbers);
        c_.log.AddRejection("fak nag BLD: " + r.ANUMER_STR);
        break;
      case 6: {
        ++page.slot[kNoContractor];
        // Both the id and the contractor are shown as -1.
        const std::string line = described("", -1, -1);
        c_.log.AddDetail("FH BRK " + line);
        c_.log.AddRejection("Brak kontrahenta: " + line);
        break;
      }
      default: break;
    }
  }

  static std::string CountersText(const ImportCounters& n) {
    // The printed order differs from the slot order: refusals, printed as nieobsługiwany typ, come
    // last, after the missing contractors.
    return "Nowych: " + std::to_string(n.slot[kAdded]) + ", bez zmian: " + std::to_string(n.slot[kUnchanged]) +
           ", zaktualizowanych: " + std::to_string(n.slot[kUpdated]) +
           ", brak kontrahenta: " + std::to_string(n.slot[kNoContractor]) +
           ", nieobsługiwany typ: " + std::to_string(n.slot[kRefused]);
  }

  void Finish(bool skipped) {
    // Also runs when the before hook skipped the reading; only the closing blank line is then left
    // out.
    c_.hooks.RunAfterHook(kHookStage);
    totals_.LogTotals(c_.log);
    c_.cache.SetSorted(CacheKind::kInvoices, true);
    c_.cache.SetSorted(CacheKind::kInvoiceNumbers, true);
    if (!skipped) c_.log.AddLog("");
  }

  StageContext& c_;
  // Adds up the pages and prints their counters with CountersText.
  PageTotals totals_{CountersText};
  int default_contractor_ = -1;
  std::optional<ProcedureParams> params_;
  std::unique_ptr<PendingCalls> calls_;
  // The numbers of the invoices whose calls are pending, once per call.
  std::unordered_multiset<std::string> pending_numbers_;
  TFakHead record_;
};

}  // namespace

void TThImport::ImportInvoiceHeaders() {
  StageContext context = Context();
  // A new InvoiceHeaders object is made for each call, so its totals, pending numbers and default
  // contractor start empty.
  InvoiceHeaders(context).Run();
}

}  // namespace zv
