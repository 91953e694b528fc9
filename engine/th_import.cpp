/*
 * Runs one import on the worker thread. It checks for a refused start, opens three source queries,
 * logs the header, tests the source connection, logs the settings and asks the CRM's whole-run
 * before-hook whether to go on. It then walks a fixed table of phases, each switched on by an
 * option flag. Stages get a StageContext in which this object is both log and hook runner,
 * together with the run's cache, the CRM module and the queries. After every phase it checks that
 * the CRM main transaction is closed and writes the log snapshot.
 */
#include "engine/th_import.h"

#include <array>
#include <exception>
#include <iostream>

#include "platform/control_channel.h"
#include "platform/control_messages.h"
#include "platform/datetime.h"
#include "platform/system.h"
#include "shell/file_utils.h"
#include "shell/file_version.h"
#include "source/dm_import_fppcs.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

// Indexed by stage number 0..10. Stage 0 has no suffix, so it calls SP_ON_BEFORE_I itself, while
// stage 9 calls SP_ON_BEFORE_I_MAGHEAD.
constexpr std::array<std::string_view, 11> kHookSuffixes = {
    "",         "_TOWARY",    "_STANYMAG",  "_TOWARYKODY", "_KONTRAHENT", "_KONTAKTY",
    "_FAKHEAD", "_FAKDETAIL", "_FAKWPLATY", "_MAGHEAD",    "_MAGDETAIL",
};

// Phase codes the CRM shows the progress of a run by.
namespace phase {
constexpr int kGoods = 502;
constexpr int kContractors = 503;
constexpr int kInvoices = 516;
constexpr int kPayments = 517;
constexpr int kRemoveInvoices = 530;
constexpr int kWarehouseHeaders = 532;
constexpr int kWarehouseItems = 533;
constexpr int kAllDone = 0;
}  // namespace phase

// A rule of 70 dashes that frames the header and the settings in the log.
const std::string kRule(70, '-');
constexpr char kLogTime[] = "yyyy-mm-dd hh:nn:ss";

}  // namespace

std::shared_ptr<ImportThreadControl> CreateImportThread(platform::EventLoop& main_loop, platform::WParam,
                                                        platform::WindowHandle reply_window, TDM& crm,
                                                        TDMImportFPPCS& source) {
  // The start message's wParam means nothing to the run.
  return std::make_shared<TThImport>(main_loop, reply_window, crm, source);
}

TThImport::TThImport(platform::EventLoop& main_loop, platform::WindowHandle reply_window, TDM& crm,
                     TDMImportFPPCS& source)
    : TFppCS(main_loop, reply_window), crm_(crm), source_(source) {}

// .at() makes a stage outside 0..10 raise std::out_of_range instead of reading past the table.
std::string_view TThImport::HookSuffix(int stage) { return kHookSuffixes.at(static_cast<std::size_t>(stage)); }

HookAnswer TThImport::RunBeforeHook(int stage) { return RunHook("SP_ON_BEFORE_I", "Before: ", stage); }

HookAnswer TThImport::RunAfterHook(int stage) { return RunHook("SP_ON_AFTER_I", "After: ", stage); }

HookAnswer TThImport::RunHook(std::string_view procedure, std::string_view log_label, int stage) {
  const std::string suffix(HookSuffix(stage));
  fb::Transaction& transaction = crm_.Transaction();
  // Each hook runs in its own start and commit of the CRM main transaction, so it leaves that
  // transaction closed for the per-phase check.
  StartTrans(transaction, "");
  fb::Query& query = crm_.IBSP_BeforeAfter();
  query.Close();
  query.SetSql("SELECT p.ORESULT, p.OMESSAGE\nFROM " + std::string(procedure) + suffix + "(:AIDKONFIMPORT) p");
  query.Param("AIDKONFIMPORT").SetInteger(FOpcje.IdKonfImport);
  query.Open();
  HookAnswer answer;
  // A procedure that returns no row leaves result 0 and an empty message, logged as "Before: 0 ".
  if (!query.Eof()) {
    answer.message = query.Field("OMESSAGE").AsString();
    answer.result = query.Field("ORESULT").AsInteger();
  }
  query.Close();
  CommitTrans(transaction, "");
  AddLog(std::string(log_label) + std::to_string(answer.result) + " " + answer.message);
  return answer;
}

void TThImport::OpenSourceQueries() {
  // Each use gets its own query object, so a single-record import can run while the phase's page
  // result is still open.
  for (auto* query : {&page_query_, &goods_query_, &contractors_query_}) *query = source_.NewQuery();
}

void TThImport::CloseSourceQueries() noexcept {
  // noexcept because the CloseAtEnd guard in Execute calls it from a destructor.
  for (auto* query : {&page_query_, &goods_query_, &contractors_query_}) query->reset();
}

StageContext TThImport::Context() {
  const SourceQueries source{*page_query_, *goods_query_, *contractors_query_};
  // The SourceQueries references point into the open query objects, so a context is usable only
  // while the queries are open. pending stays null here.
  return StageContext{*this, *this, FOpcje, Cache, crm_, source, Run};
}

void TThImport::CheckTransactionClosed(std::string_view step) {
  if (!crm_.Transaction().Active()) return;
  // Only reported on stderr and recorded; the run continues.
  std::cerr << "zevazav: the CRM main transaction is still active after " << step << std::endl;
  transactions_left_active_.emplace_back(step);
}

void TThImport::Execute() {
  if (Terminated()) {
    // The control window stopped the run before it began.
    if (Odmowa) {
      if (!PowodOdmowy.empty()) AddLog(PowodOdmowy);
      AddLog("Jest uruchomiony inny import. Proszę spróbować za chwilę.");
      platform::PostMessage(FReplyWnd, msg::kRunRefused, 0, 0);
    }
    return;
  }
  // Closes the source queries on every way out of Execute, including early returns and exceptions
  // from RunPhases.
  struct CloseAtEnd {
    TThImport& run;
    ~CloseAtEnd() { run.CloseSourceQueries(); }
  } close_at_end{*this};
  try {
    OpenSourceQueries();
    // The snapshot's run time in SaveRunLog is measured from this tick.
    StartTick = platform::TickCount();
    LogHeader();
    // A failed connection test is already in the log, so the run returns without ReportError and
    // without Terminate.
    if (!TestSourceConnection()) return;
    LogSettings();
    // Bit 0 of the whole-run before-hook's result skips every phase, and the whole-run after-hook
    // then does not run either.
    if (OptionBit(RunBeforeHook(0).result, 0)) return;
  } catch (const std::exception& e) {
    // Before the first phase nothing needs undoing: the CRM hears why the run
    // did not start its phases, and the run counts as ended, not interrupted.
    ReportException(e);
    return;
  }
  try {
    RunPhases();
  } catch (const std::exception& e) {
    ReportException(e);
    // Terminate marks the run as stopped, so the base's end handling logs it as interrupted and
    // keeps the snapshot file.
    Terminate();
  }
}

void TThImport::LogHeader() {
  AddLog(kRule);
  AddLog("Czas rozpoczęcia importu: " + FormatDateTime(kLogTime, FOpcje.CzasStartu));
  // The last-import line appears only when a previous import time greater than 0 is set.
  if (FOpcje.DataOstatniego > 0) AddLog("Ostatni import: " + FormatDateTime(kLogTime, FOpcje.DataOstatniego));
  AddLog("Import faktur od : " + FormatDateTime("yyyy-mm-dd", AnalysisPeriodStart(FOpcje.OkresAnalizy)));
  AddLog("Wersja programu importującego: " + FileVersionText(platform::ProgramPath()));
  AddLog("Testowanie połączenia z bazą:");
}

bool TThImport::TestSourceConnection() {
  try {
    page_query_->Close();
    page_query_->SetSql("SELECT count(*) FROM grupy");
    page_query_->Open();
    page_query_->Close();
  } catch (const std::exception& e) {
    AddLog("Błąd podczas połączenia: \r\nBłąd systemowy: " + std::string(e.what()));
    return false;
  }
  AddLog("Połączenie testowe ok.");
  return true;
}

void TThImport::LogSettings() {
  AddLog("Ustawienia:");
  AddLog("- FetchaAll: " + BoolText(true));
  AddLog("- katalog na logi: " + FOpcje.Katalog1);
  AddLog(std::string("- log szczegółowy: ") + (FOpcje.LogSzczegolowy ? "TAK" : "NIE"));
  AddLog(" - wersja danych: " + std::to_string(FOpcje.WersjaZrodla));
  AddLog("");
  AddLog("Importowane dane:");
  if (FOpcje.ImportKontrahentow) AddLog("- kontrahenci");
  if (FOpcje.ImportKontaktow) AddLog("- osoby kontaktowe");
  if (FOpcje.ImportTowarow) AddLog("- towary");
  if (FOpcje.ImportDokHandlowych) AddLog("- dokumenty handlowe");
  if (FOpcje.ImportDokMagazynowych) AddLog("- dokumenty magazynowe");
  AddLog("");
  AddLog("- domyślny skrót kontrahenta: " + FOpcje.NazwaSkrotKon);
  AddLog("- domyślny magazyn: " + FOpcje.MagazynDef);
  AddLog("");
  AddLog(kRule);
  AddLog("");
}

void TThImport::RunPhases() {
  struct Phase {
    bool TOpcjeGImp::*enabled;
    int code;
    void (TThImport::*run)();
    std::string_view name;
  };
  // Goods come before the documents that name them, contractors before the
  // invoices; removals come after the imports they reconcile with.
  // clang-format off
  static constexpr Phase kPhases[] = {
      {&TOpcjeGImp::ArchiwizujTowary, phase::kGoods, &TThImport::OznaczArchiwalneTowary, "TThImport.OznaczArchiwalneTowary"},
      {&TOpcjeGImp::ImportTowarow, phase::kGoods, &TThImport::ImportGoods, "TThImport.ImportGoods"},
      {&TOpcjeGImp::ImportKontrahentow, phase::kContractors, &TThImport::ImportContractors, "TThImport.ImportContractors"},
      {&TOpcjeGImp::ImportDokHandlowych, phase::kInvoices, &TThImport::ImportInvoiceHeaders, "TThImport.ImportInvoiceHeaders"},
      {&TOpcjeGImp::ImportDokHandlowych, phase::kInvoices, &TThImport::ImportInvoiceItems, "TThImport.ImportInvoiceItems"},
      {&TOpcjeGImp::ImportDokHandlowych, phase::kPayments, &TThImport::ImportInvoicePayments, "TThImport.ImportInvoicePayments"},
      {&TOpcjeGImp::ImportDokHandlowych, phase::kRemoveInvoices, &TThImport::RemoveInvoices, "TThImport.RemoveInvoices"},
      {&TOpcjeGImp::ImportDokMagazynowych, phase::kWarehouseItems, &TThImport::UsunUsunietePozycje, "TThImport.UsunUsunietePozycje"},
      {&TOpcjeGImp::ImportDokMagazynowych, phase::kWarehouseHeaders, &TThImport::ImportWarehouseHeaders, "TThImport.ImportWarehouseHeaders"},
      {&TOpcjeGImp::ImportDokMagazynowych, phase::kWarehouseItems, &TThImport::ImportWarehouseItems, "TThImport.ImportWarehouseItems"},
  };
  // clang-format on
  CheckTransactionClosed("TThImport.Execute");
  // Phases whose option is off are skipped without posting their code. An error inside a phase
  // throws out of this loop, so the later phases and the closing after-hook do not run.
  for (const Phase& p : kPhases) {
    if (!(FOpcje.*p.enabled)) continue;
    // The stop request is tested after the code went out: a stop asked for
    // during the previous phase still announces the phase that will not run.
    platform::PostMessage(FReplyWnd, msg::kPhase, p.code, 0);
    if (Terminated()) return;
    (this->*p.run)();
    CheckTransactionClosed(p.name);
    // SaveRunLog(true) can raise FileError, which ends the run through Execute's catch like any
    // phase error.
    SaveRunLog(true);
  }
  // After a stop, the success lines and the whole-run after-hook are left out.
  if (!Terminated()) {
    AddLog("");
    RunAfterHook(0);
    AddLog("Cały import zakończony pomyślnie!");
    AddLog("");
  }
  // Posted whenever the loop ends, stopped or not; an escaped exception skips it.
  platform::PostMessage(FReplyWnd, msg::kPhase, phase::kAllDone, 0);
}

}  // namespace zv
