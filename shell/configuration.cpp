#include "shell/configuration.h"

#include <algorithm>
#include <cmath>

#include "platform/error.h"
#include "platform/formatting.h"
#include "platform/text.h"
#include "target/data_module.h"
#include "target/target_error.h"
#include "target/transaction_helpers.h"

namespace zv {
namespace {

// DodatkoweOpcje: every extra option of the goods import on.
constexpr std::int32_t kAllAdditionalOptions = 127;

class QueryRow : public KonfImportRow {
 public:
  explicit QueryRow(const fb::Query& query) : query_(query) {}
  std::int32_t Integer(std::string_view column) const override { return query_.Field(column).AsInteger(); }
  std::string Text(std::string_view column) const override { return query_.Field(column).AsString(); }
  TDateTime DateTime(std::string_view column) const override { return query_.Field(column).AsDateTime(); }

 private:
  const fb::Query& query_;
};

// An update that met a concurrent update of the same row, committed
// meanwhile: another importer starting the same configuration, say.
constexpr long kIscUpdateConflict = 335544451;
constexpr int kUpdateAttempts = 3;

// One statement of the configuration's own transaction, committed. A failure
// rolls it back, so nothing of it waits to be committed by a later statement.
// A conflict with another writer of the row is tried again on the row as that
// writer left it: refusing the start for it could leave the configuration
// locked by a start that was refused, and none running.
template <class SetParams>
void UpdateKonfImport(const std::string& sql, SetParams set_params) {
  fb::Query& query = DM().ibqPytanie();
  for (int attempt = 1;; ++attempt) {
    try {
      query.SetSql(sql);
      set_params(query);
      query.Execute();
      DM().IBTransaction1().Commit();
      return;
    } catch (const std::exception& e) {
      try {
        RollbackTrans(DM().IBTransaction1(), "");
      } catch (const std::exception&) {
        // The update's own error is the one to report.
      }
      const auto* database_error = dynamic_cast<const fb::TargetDatabaseError*>(&e);
      if (!database_error || !database_error->HasCode(kIscUpdateConflict) || attempt == kUpdateAttempts) throw;
    }
  }
}

}  // namespace

void DecodeKonfImportRow(const KonfImportRow& row, TDateTime now, TOpcjeGImp& o) {
  const std::int32_t opcje = row.Integer("OPCJE");
  const std::int32_t opcje_importu = row.Integer("OPCJEIMPORTU");
  const std::int32_t opcje_aktualizacji = row.Integer("OPCJEAKTUALIZACJI");
  o.Katalog1 = row.Text("KATALOG1");
  o.Katalog2 = row.Text("KATALOG2");
  o.NazwaSkrotKon = row.Text("NAZWASKROTKON");
  o.WersjaZrodla = row.Integer("WERSJAZRODLA");
  o.IdOperatora = row.Integer("IDOPERATORA");
  o.MagazynDef = row.Text("MAGAZYNDEF");
  o.MagazynWzorzec = row.Text("MAGAZYNWZORZEC");
  o.Firma = row.Text("FIRMA");

  o.LogSzczegolowy = OptionBit(opcje, 0);
  o.OPCJE_FAKTURYOPERATORNAZWA = false;
  o.OpcjeAktualizacji = opcje_aktualizacji;
  o.OPCJE_KONTRAHENCIWSZYSTKIEDANE = OptionBit(opcje_aktualizacji, 0);
  o.OPCJE_KONTRAHENCIDANETELEADR = OptionBit(opcje_aktualizacji, 1);
  o.OPCJE_KONTRAHENCILIMITKREDYTU = OptionBit(opcje_aktualizacji, 2);
  o.OPCJE_KONTAKTYWSZYSTKIEDANE = OptionBit(opcje_aktualizacji, 10);
  o.OPCJE_KONTAKTYDANETELEADR = OptionBit(opcje_aktualizacji, 11);
  o.OPCJE_KONTRAHENCINIPREGON = OptionBit(opcje_aktualizacji, 12);
  o.OPCJE_KONTAKTYSTANOWISKO = OptionBit(opcje_aktualizacji, 14);
  o.OPCJE_KONTAKTYNIPPESEL = OptionBit(opcje_aktualizacji, 15);
  o.OPCJE_TOWARYWSZYSTKIEDANE = OptionBit(opcje_aktualizacji, 16);
  o.OPCCENAZAKUPU = OptionBit(opcje_aktualizacji, 17);
  o.DodatkoweOpcje = kAllAdditionalOptions;
  o.OpcjeImportu = opcje_importu;
  o.ImportBit0 = OptionBit(opcje_importu, 0);
  o.ImportTowarow = OptionBit(opcje_importu, 1);
  o.ImportKontrahentow = OptionBit(opcje_importu, 2);
  o.ImportKontaktow = OptionBit(opcje_importu, 3);
  o.ImportDokHandlowych = OptionBit(opcje_importu, 4);
  o.OPCJE_KONTRAHENCIMANAGER = OptionBit(opcje_importu, 7);
  o.OPCJE_SZUKACNIPSKROT = OptionBit(opcje_importu, 8) ? 1 : 0;
  o.OPCJE_SZUKACNIP = OptionBit(opcje_importu, 9) ? 1 : 0;
  o.OPCJE_SZUKACSKROT = OptionBit(opcje_importu, 10) ? 1 : 0;
  o.OPCJE_SZUKACNAZWA = OptionBit(opcje_importu, 11) ? 1 : 0;
  o.OPCJE_SZUKACFAKTKLUCZ = OptionBit(opcje_importu, 12) ? 1 : 0;
  o.OPCJE_NIEDODAJNOWEGO = OptionBit(opcje_importu, 13) ? 1 : 0;
  o.ImportDokMagazynowych = OptionBit(opcje_importu, 21);
  o.ImportBit22 = OptionBit(opcje_importu, 22);
  o.ImportBit24 = OptionBit(opcje_importu, 24);
  o.ArchiwizujTowary = OptionBit(opcje_importu, 25);

  o.Serwer = row.Text("SERWER");
  o.SciezkaPodana = !text::Trim(row.Text("SCIEZKA")).empty();
  o.Login = row.Text("LOGIN");
  o.Haslo = row.Text("HASLO");
  o.IdOddzialu = row.Integer("IDODDZIALU");
  o.CzasOdczytu = now;
  o.DataOstatniego = row.DateTime("DATAOSTATNIEGO");
  o.DataNastepnego = row.DateTime("DATANASTEPNEGO");
  o.InterwalAutoImp = row.DateTime("INTERWALAUTOIMP");
  o.OkresAnalizy = row.Integer("OKRESANALIZY");
}

TDateTime NextRunTime(TDateTime data_nastepnego, TDateTime interval, TDateTime now) {
  if (!(now > data_nastepnego)) return data_nastepnego;
  if (!(interval > 0)) {
    throw Error("Niepoprawny interwał automatycznego importu: " + fmt_settings::FloatToStr(interval) +
                " (następny import " + fmt_settings::DateTimeToStr(data_nastepnego) + " jest w przeszłości)");
  }
  // Stepping one interval at a time could take billions of steps; the count
  // is computed, then corrected by a step where rounding missed (a stored
  // interval is at least 0.1 ms, far above the rounding of a day count).
  double k = std::ceil((now - data_nastepnego) / interval);
  for (int step = 0; step < 3 && data_nastepnego + k * interval < now; ++step) k += 1;
  for (int step = 0; step < 3 && k > 1 && data_nastepnego + (k - 1) * interval >= now; ++step) k -= 1;
  return data_nastepnego + k * interval;
}

TDateTime AnalysisPeriodStart(std::int32_t okres_analizy, TDateTime today) {
  // A period reaching further back than the source's date type covers all the
  // source holds, just as a period from that type's first day does; a date
  // before it would not reach the source as a date at all.
  static const TDateTime kEarliestSourceDate = EncodeDate(1753, 1, 1);
  const TDateTime midnight = std::trunc(today);
  const TDateTime start = okres_analizy < 0 ? midnight + okres_analizy : FirstOfMonth(midnight, -okres_analizy);
  return std::max(start, kEarliestSourceDate);
}

void LoadConfiguration(TOpcjeGImp& opcje) {
  // The query shares the import's main transaction; the read is a unit of
  // work of its own, so the run never inherits a transaction left open here.
  fb::Transaction& transaction = DM().Transaction();
  fb::Query& query = DM().ibqKONFIMPORT();
  query.Close();
  StartTrans(transaction, "TZEVAZAVMain.LoadConfiguration");
  try {
    query.Param("aIDKONFIMPORT").SetInteger(opcje.IdKonfImport);
    query.Open();
    if (!query.Eof()) DecodeKonfImportRow(QueryRow(query), Now(), opcje);
  } catch (...) {
    query.Close();
    RollbackTrans(transaction, "TZEVAZAVMain.LoadConfiguration");
    throw;
  }
  query.Close();
  CommitTrans(transaction, "TZEVAZAVMain.LoadConfiguration");
}

void CommitPytanieIfActive() { CommitTrans(DM().IBTransaction1(), ""); }

void SaveNextRunTime(TOpcjeGImp& opcje) {
  const TDateTime next = NextRunTime(opcje.DataNastepnego, opcje.InterwalAutoImp, Now());
  UpdateKonfImport(
      "UPDATE KONFIMPORT SET \n"
      "  DATANASTEPNEGO   = :aDATANASTEPNEGO, \n"
      "  DATAURUCHOMIENA  = :aDATAURUCHOMIENA \n"
      "WHERE IdKonfImport = :aIdKonfImport",
      [&](fb::Query& q) {
        q.Param("aDATANASTEPNEGO").SetDateTime(next);
        q.Param("aDATAURUCHOMIENA").SetDateTime(Now());
        q.Param("aIdKonfImport").SetInteger(opcje.IdKonfImport);
      });
}

void SaveRunFinished(const TOpcjeGImp& opcje) {
  UpdateKonfImport(
      "UPDATE KONFIMPORT SET JESTURUCHOMIONY  = null,\n"
      "DATAOSTATNIEGO   = :aDATAOSTATNIEGO\n"
      "WHERE IdKonfImport = :aIdKonfImport",
      [&](fb::Query& q) {
        q.Param("aIdKonfImport").SetInteger(opcje.IdKonfImport);
        q.Param("aDATAOSTATNIEGO").SetDateTime(opcje.CzasOdczytu);
      });
}

}  // namespace zv
