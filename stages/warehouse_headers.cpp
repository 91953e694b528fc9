// Warehouse document headers: external receipts and issues, transfers.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/formatting.h"
#include "platform/text.h"
#include "source/source_query.h"
#include "stages/document_number.h"
#include "stages/document_pages.h"
#include "stages/document_paging.h"
#include "stages/import_counters.h"
#include "stages/key_map.h"
#include "stages/mag_head_writer.h"
#include "stages/pending_calls.h"
#include "stages/source_amounts.h"
#include "stages/source_dates.h"
#include "stages/stage_failure.h"
#include "stages/warehouse_values.h"
#include "target/calls_per_pack.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

// The stage number passed to both the before and after hooks, so that the two calls refer to the
// same stage.
constexpr int kHookStage = 9;  // _MAGHEAD

// Counter slots. Nothing counts a missing contractor: such a document goes
// with its code and the procedure decides; the summary still prints the slot.
enum Slot { kAdded, kUnchanged, kUpdated, kTakenOver, kNoContractor };

// The summary printed by totals_ after all pages. The action 3 count (kTakenOver) appears under
// the "nieobsługiwany typ" label.
std::string CountersText(const ImportCounters& n) {
  return "Nowych: " + std::to_string(n.slot[kAdded]) + ", bez zmian: " + std::to_string(n.slot[kUnchanged]) +
         ", zaktualizowanych: " + std::to_string(n.slot[kUpdated]) +
         ", brak kontrahenta: " + std::to_string(n.slot[kNoContractor]) +
         ", nieobsługiwany typ: " + std::to_string(n.slot[kTakenOver]);
}

// Imports warehouse document headers. It looks up the default warehouse, then pages through source
// headers. For each row it fills a TMagHead, sets the procedure parameters, and queues a call in
// PendingCalls. The callback counts the answered action and caches the CRM id against the source
// H_ID. Finish then runs the after hook and logs the totals.
class WarehouseHeaders {
 public:
  explicit WarehouseHeaders(StageContext& context) : c_(context) {}

  void Run() {
    // With the option off, neither hook runs and nothing is logged.
    if (!c_.options.ImportDokMagazynowych) return;
    try {
      // Cleared before HeaderPaging receives it, so that every run starts paging afresh.
      c_.run.LastWarehouseDocId = 0;
      c_.log.AddLog("Import nagłówków dokumentów magazynowych...");
      // Bit 0 of the before hook's result skips the lookup and the reading. Finish still runs the
      // after hook.
      const bool skipped = OptionBit(c_.hooks.RunBeforeHook(kHookStage).result, 0);
      if (!skipped) {
        FindDefaultWarehouse();
        // A false result is a stop request, and Finish is not reached.
        if (!ReadPages()) return;
      }
      if (c_.log.Terminated()) return;
      Finish(skipped);
    } catch (const PageFailure& failure) {
      // A page failure is given up with a line break before the message. Any other error is
      // reported as error 2, one outside the rows.
      GiveUpAfterPage(c_.log, c_.crm.Transaction(), failure, "\r\n");
    } catch (const std::exception&) {
      ReportAndStop(c_.log, 2, std::current_exception());
    }
  }

 private:
  // Every document is booked to the warehouse the configuration names.
  void FindDefaultWarehouse() {
    fb::Transaction& transaction = c_.crm.Transaction();
    fb::Query& query = c_.crm.QueryW();
    StartTrans(transaction, "");
    try {
      query.Close();
      // The name is data: bound, never part of the statement, so that an
      // apostrophe in it neither breaks nor changes the query.
      query.SetSql("select first 1 id from SLOWNIK\nwhere NAZWA=:NAZWA\nand IDTYPU = 18 and usuniety=0");
      query.Param("NAZWA").SetString(text::UpperCase(c_.options.MagazynDef));
      query.Open();
      // -1 when no live warehouse of that name exists. Documents are still written with that -1,
      // and a log line follows.
      warehouse_ = query.Eof() ? -1 : query.Field(std::size_t{0}).AsInteger();
      query.Close();
      CommitTrans(transaction, "");
    } catch (const std::exception&) {
      query.Close();
      // The rollback comes before the rethrow, so the failure reaches Run's handler with no open
      // transaction.
      RollbackTrans(transaction, "");
      throw;
    }
    if (warehouse_ == -1) c_.log.AddLog("Brak magazynu dla dokumentów magazynowych");
  }

  // False when the stage has to leave at once (a stop request).
  bool ReadPages() {
    SourceQuery& query = c_.source.page;
    query.Close();
    query.SetSqlLines(HeaderPageSql({"WHERE H_TYP IN (5, 6, 12)", "  AND H_OTWARTA = 0"}));
    c_.log.AddDetail("Akcja NUMERDOKZEW Id IdDokumentuMZew IdKontrahentZew DataDokumentu Netto Vat");
    // procedure_ and calls_ both work on IBSPMH. procedure_ sets the parameters, and calls_ queues
    // executions in packs whose size depends on the database.
    procedure_.emplace(c_.crm.IBSPMH());
    calls_ = std::make_unique<PendingCalls>(c_.crm.IBSPMH(), CallsPerPack(c_.crm.DatabaseName()));
    HeaderPaging paging(c_.run.LastWarehouseDocId);
    // The documents of an unfinished stretch are not kept at a stop (their
    // lines are, as they were written before it).
    return ReadDocumentPages({c_.log, query, *calls_, c_.crm.Transaction(), OnStop::kDropUncommitted}, paging,
                             {.bind = [this](SourceQuery& q) { BindAnalysisStart(q, c_.options.OkresAnalizy); },
                              .row = [this](const SourceQuery& q, ImportCounters& page) { WriteRow(q, page); },
                              .done = [this](const PageDone& page) { totals_.AddPage(c_.log, page); }});
  }

  void WriteRow(const SourceQuery& q, ImportCounters& page) {
    StartTrans(c_.crm.Transaction(), "");
    TMagHead& r = record_;
    ResetWarehouseHeader(r);
    // A contractor the run has not written goes by its code; the procedure decides.
    const std::string kon = q.FieldByName("H_KON").AsString();
    // A contractor already in the cache is sent by its CRM id. Otherwise its trimmed code is sent
    // and the id is left at its default.
    if (const CacheLookup cached = c_.cache.Lookup(CacheKind::kContractors, kon); cached.found)
      r.IDKONTRAHENTA = cached.value;
    else
      r.IDKONTRAHENTZEW = text::Trim(kon);
    r.IDTYPU = WarehouseDocKind(q.FieldByName("H_TYP").AsInteger());

    r.IDDOKUMENTYMAGZEW = text::Trim(q.FieldByName("H_ID").AsString());
    // H_ID is used twice: as trimmed text for the procedure and as an integer key for the cache.
    document_id_ = q.FieldByName("H_ID").AsInteger();

    r.NUMER = q.FieldByName("H_NUMER").AsInteger();
    r.SUFIX = text::Trim(q.FieldByName("H_SERIA").AsString());
    // The same key is stored as both the external number and the number text.
    r.NUMERDOKZEW = r.NUMER_STR = DocumentNumberKey(
        q.FieldByName("H_NUMER").AsString(), q.FieldByName("H_SERIA").AsString(), q.FieldByName("H_ROK").AsString());
    r.NETTO = CurrencyValue(q.FieldByName("H_TOTAL"));
    r.VAT = CurrencyValue(q.FieldByName("H_VAT"));
    r.DATADOKUMENTU = q.FieldByName("DATA").AsDateTime();
    r.DOKUMENTMOPIS = q.FieldByName("H_OPIS").AsString();
    r.IDMAGAZYN = warehouse_;

    SetWarehouseHeader(*procedure_, key_map::kSourceSystem, c_.options, r);
    // The callback runs later, when the pack executes, after record_ and document_id_ have been
    // overwritten by later rows. So both are captured by value, while page is captured by
    // reference.
    calls_->Add([this, &page, record = r, document = document_id_](const PendingCalls::Outputs& outputs) {
      const WriteAnswer answer = WarehouseHeaderAnswer(*procedure_, outputs);
      Count(ActionOf(answer), answer.id, page, record, document);
    });
  }

  void Count(int action, int id, ImportCounters& page, const TMagHead& r, std::int32_t document) {
    static constexpr const char* kPrefix[] = {"MH DOD ", "MH STA ", "MH AKT ", "MH AKT2 "};
    static constexpr Slot kSlot[] = {kAdded, kUnchanged, kUpdated, kTakenOver};
    // An action outside 0..3 is neither counted nor cached, so the kSlot and kPrefix lookups stay
    // in range. For example, action 2 adds to kUpdated and logs "MH AKT ".
    if (action < 0 || action > 3) return;
    ++page.slot[kSlot[action]];
    // Maps the source H_ID to the CRM document id for later lookups.
    c_.cache.StoreInt(CacheKind::kWarehouseDocs, document, id);
    if (c_.options.LogSzczegolowy)
      c_.log.AddDetail(kPrefix[action] + r.NUMERDOKZEW + " " + std::to_string(id) + " " + r.IDDOKUMENTYMAGZEW + " " +
                       r.IDKONTRAHENTZEW + " " + fmt_settings::DateToStr(r.DATADOKUMENTU) + " " +
                       fmt_settings::FloatToStr(r.NETTO) + " " + fmt_settings::FloatToStr(r.VAT));
  }

  void Finish(bool skipped) {
    c_.hooks.RunAfterHook(kHookStage);
    totals_.LogTotals(c_.log);
    // Marked sorted only after every page's ids have been stored.
    c_.cache.SetSorted(CacheKind::kWarehouseDocs, true);
    // A skipped stage logs no blank separator line.
    if (!skipped) c_.log.AddLog("");
  }

  StageContext& c_;
  PageTotals totals_{CountersText};
  // -1 until FindDefaultWarehouse finds a warehouse, and stays -1 if none exists.
  int warehouse_ = -1;
  std::optional<WarehouseHeaderProcedure> procedure_;
  std::unique_ptr<PendingCalls> calls_;
  // A single record reused for every row. ResetWarehouseHeader clears it at the start of each row.
  TMagHead record_;
  std::int32_t document_id_ = 0;  // H_ID of the row
};

}  // namespace

void TThImport::ImportWarehouseHeaders() {
  StageContext context = Context();
  WarehouseHeaders(context).Run();
}

}  // namespace zv
