// Contractors and their contact persons.
#include "stages/contractors.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_log_lines.h"
#include "engine/th_import.h"
#include "platform/datetime.h"
#include "platform/system.h"
#include "platform/text.h"
#include "source/source_query.h"
#include "stages/contractor_values.h"
#include "stages/import_counters.h"
#include "stages/join_non_empty.h"
#include "stages/key_map.h"
#include "stages/kontakt_writer.h"
#include "stages/kontrahent_writer.h"
#include "stages/pending_calls.h"
#include "stages/periodic_commit.h"
#include "stages/stage_errors.h"
#include "target/calls_per_pack.h"
#include "target/data_module.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

// The stage's units of work on the main transaction carry no label.
constexpr std::string_view kLabel = "";

// The CRM's hooks around the contractors and around their contact persons.
constexpr int kContractorsHook = 4;
constexpr int kContactsHook = 5;

// What the procedures answer, low 8 bits only. Other codes mean nothing here.
namespace contractor_action {
constexpr int kAdded = 0;
constexpr int kUpdated = 1;
constexpr int kUnchanged = 4;
constexpr int kTooManyMatches = 5;
constexpr int kShortNameTaken = 6;
constexpr int kAddingForbidden = 7;
}  // namespace contractor_action
namespace contact_action {
constexpr int kAdded = 0;
constexpr int kUpdated = 1;
constexpr int kUnchanged = 4;
constexpr int kRejected = 5;
}  // namespace contact_action

// Counter slots: the same three for both counters, then the contractors'
// two rejections and the contacts' one.
namespace slot {
constexpr std::size_t kNew = 0;
constexpr std::size_t kUnchanged = 1;
constexpr std::size_t kUpdated = 2;
constexpr std::size_t kTooManyMatches = 3;
constexpr std::size_t kShortNameTaken = 4;
constexpr std::size_t kContactRejected = 4;
}  // namespace slot

// K_UPUST and K_KREDYT are read with the row but used by nothing.
const std::vector<std::string> kSelectContractors = {
    "SELECT ",          "  K_KOD,",     "  K_GRUPA,",  "  K_NAZWA1,", "  K_NAZWA2,", "  K_ADRES1,", "  K_ADRES2,",
    "  K_KODPOCZTOWY,", "  K_MIASTO,",  "  K_TEL,",    "  K_FAX,",    "  K_TYTUL,",  "  K_OSOBA,",  "  K_UPUST,",
    "  K_LIMIT,",       "  K_PRZELEW,", "  K_KREDYT,", "  K_CENY,",   "  K_NIP",     "from KONTRAH"};
constexpr char kEveryContractor[] = "WHERE K_KOD <> ''";
// The code is bound as a parameter: it is data and never becomes query text.
constexpr char kOneContractor[] = "WHERE K_KOD = :KOD";

// The matching modes the CRM procedure is told to use, as the run log names them.
struct MatchingMode {
  std::int32_t TOpcjeGImp::*enabled;
  const char* name;
};
constexpr MatchingMode kMatchingModes[] = {{&TOpcjeGImp::OPCJE_SZUKACNIPSKROT, "NIP/SKROT"},
                                           {&TOpcjeGImp::OPCJE_SZUKACNIP, "NIP"},
                                           {&TOpcjeGImp::OPCJE_SZUKACSKROT, "SKRÓT"},
                                           {&TOpcjeGImp::OPCJE_SZUKACNAZWA, "NAZWA"},
                                           {&TOpcjeGImp::OPCJE_SZUKACFAKTKLUCZ, "FAKT KLUCZ"}};

// One call of the stage: the whole table (empty code) or the rows of one code.
class ImportContractorsStage {
 public:
  ImportContractorsStage(StageContext& context, std::string_view code) : c_(context), code_(text::UpperCase(code)) {}

  int Run() {
    if (!FullMode()) {
      // The source compares codes without their trailing blanks, and the
      // cache keeps them without: "NOWAK  " is the contractor NOWAK.
      const std::string key = text::TrimRight(code_);
      // A blank code names no contractor; the whole table leaves such rows out too.
      if (key.empty()) return -1;
      const CacheLookup cached = c_.cache.Lookup(CacheKind::kContractors, key);
      if (cached.found) return cached.value;
      if (c_.pending) c_.pending->Flush();
    }
    if (FullMode() && !c_.options.ImportKontrahentow) return -1;
    c_.cache.SetSorted(CacheKind::kContractors, false);
    ClearCounters(contractors_);
    ClearCounters(contacts_);
    start_tick_ = platform::TickCount();
    bool work = false;
    try {
      work = Open();
    } catch (const std::exception& e) {
      // Nothing of this stage was written yet: nothing to undo.
      c_.log.ReportError(StageExceptionText(2, e));
      c_.log.Terminate();
    }
    if (work) {
      try {
        ReadRows();
      } catch (const std::exception&) {
        ReportAfterPending(calls_.get(), [this](const std::exception& e) {
          RollbackTrans(c_.crm.Transaction(), kLabel);
          ReportRowError(e);
        });
        c_.log.Terminate();
      }
    }
    Close();
    return result_id_;
  }

 private:
  bool FullMode() const { return code_.empty(); }

  // The opening lines and the before-hooks; false when the CRM asks to skip the stage.
  bool Open() {
    if (FullMode()) {
      c_.log.AddLog("Import kontrahentów i osób kontaktowych...");
      c_.log.AddDetail("Akcja Knt_Nazwa id Knt_KntId");
      if (OptionBit(c_.hooks.RunBeforeHook(kContractorsHook).result, 0)) return false;
    }
    if (c_.options.ImportKontaktow) c_.hooks.RunBeforeHook(kContactsHook);
    if (FullMode()) {
      c_.log.AddLog("Sposób łączenia:");
      for (const MatchingMode& mode : kMatchingModes)
        if (c_.options.*mode.enabled == 1) c_.log.AddLog(mode.name);
    }
    return true;
  }

  void ReadRows() {
    SourceQuery& query = c_.source.contractors_single;
    query.Close();
    std::vector<std::string> lines = kSelectContractors;
    lines.push_back(FullMode() ? kEveryContractor : kOneContractor);
    query.SetSqlLines(lines);
    if (!FullMode()) query.ParamByName("KOD").SetString(code_);
    OpenTimed(query, FullMode(), kTotalIndent, c_.log);
    start_tick_ = platform::TickCount();
    // A single contractor is asked for by a caller that needs its id at once.
    const std::size_t pack_size = FullMode() ? CallsPerPack(c_.crm.DatabaseName()) : 1;
    if (c_.options.ImportKontaktow) {
      // The contact person's call goes with its contractor's, which answers
      // the id it needs.
      if (!contact_procedure_) contact_procedure_.emplace(c_.crm.IBSPKO());
      calls_ = std::make_unique<PendingCalls>(
          c_.crm.IBSPKH(), pack_size,
          fb::PackedProcedure::Chain{c_.crm.IBSPKO(), "AIDKONTRAHENTZEW", "OIDKONTRAHENTA"});
    } else {
      calls_ = std::make_unique<PendingCalls>(c_.crm.IBSPKH(), pack_size);
    }
    while (!query.Eof()) {
      if (c_.log.Terminated()) {
        calls_->Flush();
        return;
      }
      ++rows_;
      ImportRow(query);
      query.Next();
      if (FullMode()) CommitEveryRows(*calls_, c_.crm.Transaction(), rows_, kLabel);
    }
    calls_->Flush();
    ran_to_end_ = true;
  }

  void ImportRow(const SourceQuery& row) {
    ResetContractor(contractor_);
    ResetContact(contact_);
    FillContractor(row);
    if (!contractor_procedure_) contractor_procedure_.emplace(c_.crm.IBSPKH());
    StartTrans(c_.crm.Transaction(), kLabel);
    SetContractor(*contractor_procedure_, key_map::kSourceSystem, c_.options, contractor_);
    // What follows the call reads the row's record, which later rows replace
    // while the call is pending: each answer puts its own back first.
    auto written = [this, record = contractor_](const PendingCalls::Outputs& outputs) {
      contractor_ = record;
      std::int32_t id = -1;
      const int action = ContractorAnswer(*contractor_procedure_, outputs, id);
      Written(action, id);
    };
    auto restore = [this, record = contractor_] { contractor_ = record; };
    const std::string person = row.FieldByName("K_OSOBA").AsString();
    if (c_.options.ImportKontaktow && (!person.empty() || !contractor_.TELEFON1.empty())) {
      // Made only for a contractor the CRM answers with an id.
      FillContact(person, row.FieldByName("K_TYTUL").AsString());
      SetContact(*contact_procedure_, key_map::kSourceSystem, c_.options, contact_);
      calls_->AddChained(
          std::move(written),
          [this, name = contact_.KONTAKT](const PendingCalls::Outputs& outputs) {
            std::int32_t id = -1;
            const int action = ContactAnswer(*contact_procedure_, outputs, id);
            CountContact(action & 0xFF, id, name);
          },
          std::move(restore));
    } else {
      calls_->Add(std::move(written), std::move(restore));
    }
    if (FullMode()) calls_->Then([this] { c_.log.ProgressStep(); });
  }

  // What a contractor's answer leaves: counters, lines and the cache.
  void Written(int action, std::int32_t id) {
    CountContractor(action & 0xFF, id);
    if (!FullMode()) result_id_ = id;
    if (id > 0) c_.cache.Store(CacheKind::kContractors, contractor_.IDKONTRAHENTZEW, id);
  }

  void FillContractor(const SourceQuery& row) {
    const auto field = [&row](std::string_view name) { return row.FieldByName(name).AsString(); };
    TKontrahent& k = contractor_;
    // The code is the source key, the document number and the short name.
    k.IDKONTRAHENTZEW = text::UpperCase(text::Trim(field("K_KOD")));
    k.NUMERDOKZEW = k.IDKONTRAHENTZEW;
    k.PELNANAZWA = text::ReplaceAll(
        text::UpperCase(text::Trim(JoinNonEmpty(field("K_NAZWA1"), field("K_NAZWA2"), " "))), "\r\n", " ");
    k.PODGRUPA = text::Trim(field("K_GRUPA"));
    StreetAddress address = SplitAddress(JoinNonEmpty(field("K_ADRES1"), field("K_ADRES2"), " "));
    k.ADRES = std::move(address.street);
    k.ADRESDOM = std::move(address.house);
    k.ADRESMIESZKANIE = std::move(address.flat);
    k.MIASTO = field("K_MIASTO");
    k.KODPOCZTOWY = field("K_KODPOCZTOWY");
    k.NIP = field("K_NIP");
    k.TELEFON1 = field("K_TEL");
    k.FAX = field("K_FAX");
    k.GRUPACENOWA = PriceGroup(field("K_CENY"));
    k.IDFORMYPLATNOSCI = 1;
    k.TERMINPLATNOSCI = row.FieldByName("K_PRZELEW").AsInteger();
    k.LIMITWARTOSC = row.FieldByName("K_LIMIT").AsFloat();
    k.FIRMA = -1;
    k.FAKTKLUCZ = -1;
    k.DATAWPISU = Now();
  }

  void CountContractor(int action, std::int32_t id) {
    const std::string& name = contractor_.PELNANAZWA;
    const std::string& code = contractor_.IDKONTRAHENTZEW;
    const std::string id_and_code = " " + std::to_string(id) + " " + code;
    switch (action) {
      case contractor_action::kAdded:
        ++contractors_.slot[slot::kNew];
        c_.log.AddDetail("KH DOD " + name + id_and_code);
        break;
      case contractor_action::kUpdated:
        ++contractors_.slot[slot::kUpdated];
        c_.log.AddDetail("KH AKT " + name + id_and_code);
        break;
      case contractor_action::kUnchanged:
        ++contractors_.slot[slot::kUnchanged];
        c_.log.AddDetail("KH STA " + name + id_and_code);
        break;
      case contractor_action::kTooManyMatches:
        ++contractors_.slot[slot::kTooManyMatches];
        c_.log.AddDetail("KH BLD " + name + " -1 " + code);
        c_.log.AddRejection("Odpowiada za dużo rekordów: " + name + "/" + code + "/" + contractor_.NIP);
        break;
      case contractor_action::kShortNameTaken:
        ++contractors_.slot[slot::kShortNameTaken];
        c_.log.AddDetail("KH SKR " + name + " Knt_Kod:" + code);
        c_.log.AddRejection("Inny kontrahent ma ten sam skrót: " + name + " Knt_Kod:" + code);
        break;
      case contractor_action::kAddingForbidden:
        c_.log.AddDetail("KH BLD " + name + code);
        c_.log.AddRejection("Opcje nie pozwalają na dodanie kontrahenta " + name + " " + code);
        break;
      default: break;
    }
  }

  // The contractor's one contact person: the named person, or the office
  // when the source names only a phone. Its contractor is the id the
  // contractor's call answers.
  void FillContact(const std::string& person, const std::string& title) {
    TKontakt& k = contact_;
    k.KONTAKT = person.empty() ? "BIURO" : text::UpperCase(person);
    k.STANOWISKO = text::UpperCase(title);
    k.TELEFON1 = contractor_.TELEFON1;
    k.FAX = contractor_.FAX;
    k.KODPOCZTOWY = contractor_.KODPOCZTOWY;
    k.MIASTO = contractor_.MIASTO;
    k.ADRES = contractor_.ADRES;
    k.ADRESDOM = contractor_.ADRESDOM;
    k.ADRESMIESZKANIE = contractor_.ADRESMIESZKANIE;
  }

  void CountContact(int action, std::int32_t id, const std::string& name) {
    const std::string name_and_id = name + " " + std::to_string(id);
    switch (action) {
      case contact_action::kAdded:
        ++contacts_.slot[slot::kNew];
        c_.log.AddDetail("KO DOD: " + name_and_id);
        break;
      case contact_action::kUpdated:
        ++contacts_.slot[slot::kUpdated];
        c_.log.AddDetail("KO AKT: " + name_and_id);
        break;
      case contact_action::kUnchanged:
        ++contacts_.slot[slot::kUnchanged];
        c_.log.AddDetail("KO STA: " + name_and_id);
        break;
      case contact_action::kRejected:
        ++contacts_.slot[slot::kContactRejected];
        c_.log.AddDetail("KO BLD: " + name);
        break;
      default: break;
    }
  }

  // Runs however the stage ended: after a skip, a stop request or an error too.
  void Close() {
    if (FullMode()) CommitTrans(c_.crm.Transaction(), kLabel);
    if (!c_.log.Terminated()) {
      c_.source.contractors_single.Close();
      if (FullMode()) {
        c_.hooks.RunAfterHook(kContractorsHook);
        c_.hooks.RunAfterHook(kContactsHook);
      }
      c_.cache.SetSorted(CacheKind::kContractors, true);
      if (FullMode()) LogSummary();
    }
    if (FullMode() && ran_to_end_) c_.log.AddLog("");
  }

  void LogSummary() {
    const auto n = [](const ImportCounters& counters, std::size_t i) { return std::to_string(counters.slot[i]); };
    c_.log.AddLog("  Kontrahenci:\r\n  Nowych: " + n(contractors_, slot::kNew) + "\r\n, starych: " +
                  n(contractors_, slot::kUnchanged) + "\r\n, zaktualizowanych: " + n(contractors_, slot::kUpdated) +
                  "\r\n, błędnych, za dużo rekordów odpowiadających: " + n(contractors_, slot::kTooManyMatches) +
                  "\r\n, błędnych, inny kontrahent ma ten sam skrót: " + n(contractors_, slot::kShortNameTaken));
    c_.log.AddLog("  Osoby kontaktowe\r\n  Nowych: " + n(contacts_, slot::kNew) + "\r\n, starych: " +
                  n(contacts_, slot::kUnchanged) + "\r\n, zaktualizowanych: " + n(contacts_, slot::kUpdated) +
                  "\r\n, błędnych, za dużo rekordów odpowiadających: " + n(contacts_, slot::kContactRejected));
    if (const auto rate = RateLine(kTotalIndent, static_cast<std::uint64_t>(rows_), TicksSince(start_tick_)))
      c_.log.AddLog(*rate);
  }

  // Two texts: where it happened, then what happened.
  void ReportRowError(const std::exception& e) {
    c_.log.ReportError("Wyjątek(1): \r\naKod: " + code_ + "\r\nKod: " + contractor_.IDKONTRAHENTZEW +
                       "\r\nNazwa: " + contractor_.PELNANAZWA + "\r\nNIP: " + contractor_.NIP);
    c_.log.ReportError(std::to_string(HelpContext(e)) + " - " + text::SingleLine(e.what()));
  }

  StageContext& c_;
  const std::string code_;  // upper-cased; empty for the whole table
  ImportCounters contractors_;
  ImportCounters contacts_;
  int rows_ = 0;
  std::uint32_t start_tick_ = 0;
  bool ran_to_end_ = false;
  std::int32_t result_id_ = -1;
  TKontrahent contractor_;
  TKontakt contact_;
  std::optional<ContractorProcedure> contractor_procedure_;
  std::optional<ContactProcedure> contact_procedure_;
  std::unique_ptr<PendingCalls> calls_;
};

}  // namespace

int stages::ImportContractors(StageContext& context, std::string_view code) {
  return ImportContractorsStage(context, code).Run();
}

void TThImport::ImportContractors() {
  StageContext context = Context();
  stages::ImportContractors(context, {});
}

}  // namespace zv
