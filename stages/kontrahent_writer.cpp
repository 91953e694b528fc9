#include "stages/kontrahent_writer.h"

#include <string_view>

#include "platform/text.h"
#include "shell/opcje.h"
#include "stages/key_map.h"

namespace zv {
namespace {

// The parameters of SP_IMPORTUJKONTRAHENTA that a write sets or reads, in the
// order of the names given to ProcedureParams below.
enum Param : std::size_t {
  OIDKONTRAHENTA,
  OAKCJA,
  AIDSYSTEM,
  AIDKONTRAHENTZEW,
  AIDTABELIKONTRAHENT,
  AIDTABELIKONTRAHENTZEW,
  ANUMERDOKZEW,
  AWERSJAZRODLA,
  AIDOPERATORA,
  ASKROTNAZWY,
  APELNANAZWA,
  ANIP,
  AREGON,
  ADATAWPISU,
  AUWAGI,
  AFIRMA,
  AIDCENTRALI,
  AIDODDZIALU,
  AADRES,
  AMIASTO,
  AKODPOCZTOWY,
  AADRESDOM,
  AADRESMIESZKANIE,
  AWOJEWODZTWO,
  AKRAJ,
  AADRESKOR,
  AMIASTOKOR,
  AKODPOCZTOWYKOR,
  AADRESDOMKOR,
  AADRESMIESZKANIEKOR,
  AWOJEWODZTWOKOR,
  AKRAJKOR,
  ATYPKONTRAHENTA,
  AUSUNIETY,
  ATELEFON1,
  ATELEFON2,
  AFAX,
  AEMAIL,
  AWWW,
  ASKYPE,
  ANRDEALERSKI,
  AEXXLOGIN,
  AIDZRODLOKONTAKTU,
  AGRUPACENOWA,
  AKIERUNEK,
  AIDPOLECAJACEGO,
  ATELEFONKOMORKOWY,
  ALIMITWARTOSC,
  AODSETKIPROCENT,
  AIDGRUPAMANAGEROW,
  AIDFORMYPLATNOSCI,
  ATERMINPLATNOSCI,
  AIDPODGRUPY,
  AFAKTKLUCZ,
  AOPCJE_KONTRAHENCIWSZYSTKIEDANE,
  AOPCJE_KONTRAHENCIDANETELEADR,
  AOPCJE_KONTRAHENCILIMITKREDYTU,
  AOPCJE_KONTRAHENCIMANAGER,
  AOPCJE_KONTRAHENCINIPREGON,
  AOPCJE_KONTRAHENCIODDZIALY,
  AOPCJE_SZUKACNIPSKROT,
  AOPCJE_SZUKACNIP,
  AOPCJE_SZUKACSKROT,
  AOPCJE_SZUKACNAZWA,
  AOPCJE_SZUKACFAKTKLUCZ,
  AOPCJE_NIEDODAJNOWEGO,
  AMANAGER,
  ASTATUS,
  AZRODLOKONTAKTU,
  AOPCJE_AKTUALIZACJI,
  APODGRUPA,
  ARABATPROC,
};

// No CRM contractor, no referring contractor, no source of contact: an id
// the procedure takes as none.
constexpr std::int32_t kNone = -1;

std::int32_t Flag(bool on) { return on ? 1 : 0; }

}  // namespace

void ResetContractor(TKontrahent& record) { record = TKontrahent{}; }

ContractorProcedure::ContractorProcedure(fb::StoredProcedure& component)
    : params_(component,
              {"OIDKONTRAHENTA",
               "OAKCJA",
               "AIDSYSTEM",
               "AIDKONTRAHENTZEW",
               "AIDTABELIKONTRAHENT",
               "AIDTABELIKONTRAHENTZEW",
               "ANUMERDOKZEW",
               "AWERSJAZRODLA",
               "AIDOPERATORA",
               "ASKROTNAZWY",
               "APELNANAZWA",
               "ANIP",
               "AREGON",
               "ADATAWPISU",
               "AUWAGI",
               "AFIRMA",
               "AIDCENTRALI",
               "AIDODDZIALU",
               "AADRES",
               "AMIASTO",
               "AKODPOCZTOWY",
               "AADRESDOM",
               "AADRESMIESZKANIE",
               "AWOJEWODZTWO",
               "AKRAJ",
               "AADRESKOR",
               "AMIASTOKOR",
               "AKODPOCZTOWYKOR",
               "AADRESDOMKOR",
               "AADRESMIESZKANIEKOR",
               "AWOJEWODZTWOKOR",
               "AKRAJKOR",
               "ATYPKONTRAHENTA",
               "AUSUNIETY",
               "ATELEFON1",
               "ATELEFON2",
               "AFAX",
               "AEMAIL",
               "AWWW",
               "ASKYPE",
               "ANRDEALERSKI",
               "AEXXLOGIN",
               "AIDZRODLOKONTAKTU",
               "AGRUPACENOWA",
               "AKIERUNEK",
               "AIDPOLECAJACEGO",
               "ATELEFONKOMORKOWY",
               "ALIMITWARTOSC",
               "AODSETKIPROCENT",
               "AIDGRUPAMANAGEROW",
               "AIDFORMYPLATNOSCI",
               "ATERMINPLATNOSCI",
               "AIDPODGRUPY",
               "AFAKTKLUCZ",
               "AOPCJE_KONTRAHENCIWSZYSTKIEDANE",
               "AOPCJE_KONTRAHENCIDANETELEADR",
               "AOPCJE_KONTRAHENCILIMITKREDYTU",
               "AOPCJE_KONTRAHENCIMANAGER",
               "AOPCJE_KONTRAHENCINIPREGON",
               "AOPCJE_KONTRAHENCIODDZIALY",
               "AOPCJE_SZUKACNIPSKROT",
               "AOPCJE_SZUKACNIP",
               "AOPCJE_SZUKACSKROT",
               "AOPCJE_SZUKACNAZWA",
               "AOPCJE_SZUKACFAKTKLUCZ",
               "AOPCJE_NIEDODAJNOWEGO",
               "AMANAGER",
               "ASTATUS",
               "AZRODLOKONTAKTU",
               "AOPCJE_AKTUALIZACJI",
               "APODGRUPA",
               "ARABATPROC"}) {}

int WriteContractor(const ContractorProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                    const TKontrahent& record, std::int32_t& id) {
  const ProcedureParams& p = procedure.Params();
  // Each text no longer than the procedure's input takes it, counted in characters.
  const auto text = [&p](Param slot, std::string_view value, std::size_t max_chars) {
    p[slot].SetString(text::FirstChars(value, max_chars));
  };
  p[AIDSYSTEM].SetInteger(system_id);
  text(AIDKONTRAHENTZEW, record.IDKONTRAHENTZEW, 100);
  p[AIDTABELIKONTRAHENT].SetInteger(key_map::kContractor);
  p[AIDTABELIKONTRAHENTZEW].SetInteger(key_map::kContractor);
  text(ANUMERDOKZEW, record.NUMERDOKZEW, 50);
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  p[AIDOPERATORA].SetInteger(options.IdOperatora);
  text(ASKROTNAZWY, record.NUMERDOKZEW, 30);
  text(APELNANAZWA, record.PELNANAZWA, 250);
  // An apostrophe is no part of a tax number; sources keep it as a typing slip.
  text(ANIP, text::ReplaceAll(record.NIP, "'", ""), 20);
  text(AREGON, record.REGON, 13);
  p[ADATAWPISU].SetDateTime(record.DATAWPISU);
  p[AUWAGI].SetString(record.UWAGI);
  p[AFIRMA].SetInteger(record.FIRMA);
  p[AIDCENTRALI].SetInteger(kNone);
  p[AIDODDZIALU].SetInteger(options.IdOddzialu);
  text(AADRES, record.ADRES, 250);
  text(AMIASTO, record.MIASTO, 80);
  text(AKODPOCZTOWY, record.KODPOCZTOWY, 10);
  text(AADRESDOM, record.ADRESDOM, 10);
  text(AADRESMIESZKANIE, record.ADRESMIESZKANIE, 10);
  text(AWOJEWODZTWO, record.WOJEWODZTWO, 80);
  text(AKRAJ, record.KRAJ, 80);
  text(AADRESKOR, record.ADRESKOR, 250);
  text(AMIASTOKOR, record.MIASTOKOR, 80);
  text(AKODPOCZTOWYKOR, record.KODPOCZTOWYKOR, 10);
  text(AADRESDOMKOR, record.ADRESDOMKOR, 10);
  text(AADRESMIESZKANIEKOR, record.ADRESMIESZKANIEKOR, 10);
  text(AWOJEWODZTWOKOR, record.WOJEWODZTWOKOR, 80);
  text(AKRAJKOR, record.KRAJKOR, 80);
  text(ATYPKONTRAHENTA, record.TYPKONTRAHENTA, 80);
  p[AUSUNIETY].SetInteger(0);
  text(ATELEFON1, record.TELEFON1, 20);
  text(ATELEFON2, record.TELEFON2, 20);
  text(AFAX, record.FAX, 20);
  text(AEMAIL, record.EMAIL, 80);
  text(AWWW, record.WWW, 250);
  text(ASKYPE, record.SKYPE, 32);
  p[ANRDEALERSKI].SetString("");
  text(AEXXLOGIN, record.EXXLOGIN, 30);
  p[AIDZRODLOKONTAKTU].SetInteger(kNone);
  p[AGRUPACENOWA].SetInteger(record.GRUPACENOWA);
  text(AKIERUNEK, record.KIERUNEK, 6);
  p[AIDPOLECAJACEGO].SetInteger(kNone);
  text(ATELEFONKOMORKOWY, record.TELEFONKOMORKOWY, 20);
  p[ALIMITWARTOSC].SetFloat(record.LIMITWARTOSC);
  p[AODSETKIPROCENT].SetFloat(0);
  p[AIDGRUPAMANAGEROW].SetInteger(kNone);
  p[AIDFORMYPLATNOSCI].SetInteger(record.IDFORMYPLATNOSCI);
  p[ATERMINPLATNOSCI].SetInteger(record.TERMINPLATNOSCI);
  p[AIDPODGRUPY].SetInteger(kNone);
  p[AFAKTKLUCZ].SetInteger(record.FAKTKLUCZ);
  p[AOPCJE_KONTRAHENCIWSZYSTKIEDANE].SetInteger(Flag(options.OPCJE_KONTRAHENCIWSZYSTKIEDANE));
  p[AOPCJE_KONTRAHENCIDANETELEADR].SetInteger(Flag(options.OPCJE_KONTRAHENCIDANETELEADR));
  p[AOPCJE_KONTRAHENCILIMITKREDYTU].SetInteger(Flag(options.OPCJE_KONTRAHENCILIMITKREDYTU));
  p[AOPCJE_KONTRAHENCIMANAGER].SetInteger(Flag(options.OPCJE_KONTRAHENCIMANAGER));
  p[AOPCJE_KONTRAHENCINIPREGON].SetInteger(Flag(options.OPCJE_KONTRAHENCINIPREGON));
  p[AOPCJE_KONTRAHENCIODDZIALY].SetInteger(0);
  p[AOPCJE_SZUKACNIPSKROT].SetInteger(options.OPCJE_SZUKACNIPSKROT);
  p[AOPCJE_SZUKACNIP].SetInteger(options.OPCJE_SZUKACNIP);
  p[AOPCJE_SZUKACSKROT].SetInteger(options.OPCJE_SZUKACSKROT);
  p[AOPCJE_SZUKACNAZWA].SetInteger(options.OPCJE_SZUKACNAZWA);
  // Without an invoice key there is nothing to match by it.
  p[AOPCJE_SZUKACFAKTKLUCZ].SetInteger(record.FAKTKLUCZ == kNone ? 0 : options.OPCJE_SZUKACFAKTKLUCZ);
  p[AOPCJE_NIEDODAJNOWEGO].SetInteger(options.OPCJE_NIEDODAJNOWEGO);
  text(AMANAGER, record.MANAGER, 121);
  text(ASTATUS, record.STATUS, 80);
  text(AZRODLOKONTAKTU, record.ZRODLOKONTAKTU, 80);
  p[AOPCJE_AKTUALIZACJI].SetInteger(options.OpcjeAktualizacji);
  text(APODGRUPA, record.PODGRUPA, 80);
  p[ARABATPROC].SetFloat(record.RABATPROC);

  p.Procedure().Execute();
  id = p[OIDKONTRAHENTA].AsInteger();
  return p[OAKCJA].AsInteger();
}

}  // namespace zv
