#include "stages/kontakt_writer.h"

#include <string_view>

#include "platform/datetime.h"
#include "platform/text.h"
#include "shell/opcje.h"
#include "stages/key_map.h"

namespace zv {
namespace {

// The parameters of SP_IMPORTKONTAKTY that a write sets or reads, in the
// order of the names given to ProcedureParams below.
enum Param : std::size_t {
  OID,
  OAKCJA,
  AIDSYSTEM,
  AIDKONTAKTZEW,
  AIDTABELIKONTAKT,
  AIDKONTRAHENTZEW,
  AIDKONTRAHENT,
  AIDTABELIKONTRAHENT,
  AIDTABELIKONTAKTZEW,
  AIDTABELIKONTRAHENTZEW,
  ANUMERDOKZEW,
  AWERSJAZRODLA,
  ASTANOWISKO,
  ATELEFON1,
  ATELEFON2,
  AFAX,
  ATELEFONKOMORKOWY,
  ASTATUS,
  AEDIT,
  AUSUNIETY,
  ADATAWPISU,
  AIDOPERATORA,
  AGLOWNY,
  ADECYZYJNOSC,
  AKONTAKT,
  AEMAIL,
  ALOGIN,
  AHASLO,
  AADRES,
  AKODPOCZTOWY,
  AKIERUNEK,
  AMIASTO,
  AKRAJ,
  ADATAURODZIN,
  ATERMINIMIENIN,
  AEXXID,
  APLEC,
  AROCZNICA,
  AADRESKOR,
  AKODPOCZTOWYKOR,
  AMIASTOKOR,
  AKRAJKOR,
  AIDODDZIALU,
  ATYPPOWIADOMIENIA,
  AKLUCZ,
  AEXPIR,
  AWOJEWODZTWO,
  AWOJEWODZTWOKOR,
  AADRESDOM,
  AADRESDOMKOR,
  AADRESMIESZKANIE,
  AADRESMIESZKANIEKOR,
  AADRESPOKOJ,
  AADRESPOKOJKOR,
  APESEL,
  AWWW,
  AKOMUNIKATORID,
  ANIP,
  ASKYPE,
  AOPCJE_KONTAKTYWSZYSTKIEDANE,
  AOPCJE_KONTAKTYDANETELEADR,
  AOPCJE_KONTAKTYSTANOWISKO,
  AOPCJE_KONTAKTYNIPPESEL,
};

constexpr std::int32_t kNone = -1;
// No birthday, name day, anniversary or expiry: the zero date.
constexpr TDateTime kNoDate = 0;

std::int32_t Flag(bool on) { return on ? 1 : 0; }

// The contact's own source key: its text when only the text is known, else the number.
std::string ContactKey(const TKontakt& record) {
  if (!record.IDKONTAKTZEW.empty() && record.IDKONTAKTZEWNR == kNone) return record.IDKONTAKTZEW;
  return std::to_string(record.IDKONTAKTZEWNR);
}

}  // namespace

void ResetContact(TKontakt& record) { record = TKontakt{}; }

ContactProcedure::ContactProcedure(fb::StoredProcedure& component)
    : params_(component,
              {"OID",
               "OAKCJA",
               "AIDSYSTEM",
               "AIDKONTAKTZEW",
               "AIDTABELIKONTAKT",
               "AIDKONTRAHENTZEW",
               "AIDKONTRAHENT",
               "AIDTABELIKONTRAHENT",
               "AIDTABELIKONTAKTZEW",
               "AIDTABELIKONTRAHENTZEW",
               "ANUMERDOKZEW",
               "AWERSJAZRODLA",
               "ASTANOWISKO",
               "ATELEFON1",
               "ATELEFON2",
               "AFAX",
               "ATELEFONKOMORKOWY",
               "ASTATUS",
               "AEDIT",
               "AUSUNIETY",
               "ADATAWPISU",
               "AIDOPERATORA",
               "AGLOWNY",
               "ADECYZYJNOSC",
               "AKONTAKT",
               "AEMAIL",
               "ALOGIN",
               "AHASLO",
               "AADRES",
               "AKODPOCZTOWY",
               "AKIERUNEK",
               "AMIASTO",
               "AKRAJ",
               "ADATAURODZIN",
               "ATERMINIMIENIN",
               "AEXXID",
               "APLEC",
               "AROCZNICA",
               "AADRESKOR",
               "AKODPOCZTOWYKOR",
               "AMIASTOKOR",
               "AKRAJKOR",
               "AIDODDZIALU",
               "ATYPPOWIADOMIENIA",
               "AKLUCZ",
               "AEXPIR",
               "AWOJEWODZTWO",
               "AWOJEWODZTWOKOR",
               "AADRESDOM",
               "AADRESDOMKOR",
               "AADRESMIESZKANIE",
               "AADRESMIESZKANIEKOR",
               "AADRESPOKOJ",
               "AADRESPOKOJKOR",
               "APESEL",
               "AWWW",
               "AKOMUNIKATORID",
               "ANIP",
               "ASKYPE",
               "AOPCJE_KONTAKTYWSZYSTKIEDANE",
               "AOPCJE_KONTAKTYDANETELEADR",
               "AOPCJE_KONTAKTYSTANOWISKO",
               "AOPCJE_KONTAKTYNIPPESEL"}) {}

int WriteContact(const ContactProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                 const TKontakt& record, std::int32_t& id) {
  const ProcedureParams& p = procedure.Params();
  // Each text no longer than the procedure's input takes it, counted in characters.
  const auto text = [&p](Param slot, std::string_view value, std::size_t max_chars) {
    p[slot].SetString(text::FirstChars(value, max_chars));
  };
  p[AIDSYSTEM].SetInteger(system_id);
  p[AIDKONTAKTZEW].SetString(ContactKey(record));
  p[AIDTABELIKONTAKT].SetInteger(key_map::kContact);
  p[AIDKONTRAHENTZEW].SetString(std::to_string(record.IDKONTRAHENTZEWNR));
  p[AIDKONTRAHENT].SetInteger(record.IDKONTRAHENT);
  p[AIDTABELIKONTRAHENT].SetInteger(key_map::kContractor);
  p[AIDTABELIKONTAKTZEW].SetInteger(key_map::kContact);
  p[AIDTABELIKONTRAHENTZEW].SetInteger(key_map::kContractor);
  text(ANUMERDOKZEW, record.KONTAKT, 50);
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  text(ASTANOWISKO, record.STANOWISKO, 250);
  text(ATELEFON1, record.TELEFON1, 20);
  text(ATELEFON2, record.TELEFON2, 20);
  text(AFAX, record.FAX, 20);
  text(ATELEFONKOMORKOWY, record.TELEFONKOMORKOWY, 20);
  p[ASTATUS].SetInteger(0);
  p[AEDIT].SetInteger(0);
  p[AUSUNIETY].SetInteger(0);
  p[ADATAWPISU].SetDateTime(Now());
  p[AIDOPERATORA].SetInteger(options.IdOperatora);
  p[AGLOWNY].SetInteger(record.GLOWNY);
  text(ADECYZYJNOSC, record.DECYZYJNOSC, 80);
  text(AKONTAKT, record.KONTAKT, 80);
  text(AEMAIL, record.EMAIL, 80);
  p[ALOGIN].SetString("");
  p[AHASLO].SetString("");
  text(AADRES, record.ADRES, 250);
  text(AKODPOCZTOWY, record.KODPOCZTOWY, 10);
  text(AKIERUNEK, record.KIERUNEK, 6);
  text(AMIASTO, record.MIASTO, 250);
  text(AKRAJ, record.KRAJ, 250);
  p[ADATAURODZIN].SetDateTime(kNoDate);
  p[ATERMINIMIENIN].SetDateTime(kNoDate);
  p[AEXXID].SetInteger(kNone);
  p[APLEC].SetInteger(record.PLEC);
  p[AROCZNICA].SetDateTime(kNoDate);
  text(AADRESKOR, record.ADRES, 250);
  text(AKODPOCZTOWYKOR, record.KODPOCZTOWY, 10);
  text(AMIASTOKOR, record.MIASTO, 250);
  text(AKRAJKOR, record.KRAJ, 250);
  p[AIDODDZIALU].SetInteger(options.IdOddzialu);
  p[ATYPPOWIADOMIENIA].SetInteger(kNone);
  p[AKLUCZ].SetString("");
  p[AEXPIR].SetDateTime(kNoDate);
  text(AWOJEWODZTWO, record.WOJEWODZTWO, 250);
  text(AWOJEWODZTWOKOR, record.WOJEWODZTWO, 250);
  text(AADRESDOM, record.ADRESDOM, 10);
  text(AADRESDOMKOR, record.ADRESDOM, 10);
  text(AADRESMIESZKANIE, record.ADRESMIESZKANIE, 10);
  text(AADRESMIESZKANIEKOR, record.ADRESMIESZKANIE, 10);
  text(AADRESPOKOJ, record.ADRESPOKOJ, 10);
  text(AADRESPOKOJKOR, record.ADRESPOKOJKOR, 10);
  text(APESEL, record.PESEL, 15);
  text(AWWW, record.WWW, 250);
  p[AKOMUNIKATORID].SetString("");
  text(ANIP, record.NIP, 20);
  text(ASKYPE, record.SKYPE, 32);
  p[AOPCJE_KONTAKTYWSZYSTKIEDANE].SetInteger(Flag(options.OPCJE_KONTAKTYWSZYSTKIEDANE));
  p[AOPCJE_KONTAKTYDANETELEADR].SetInteger(Flag(options.OPCJE_KONTAKTYDANETELEADR));
  p[AOPCJE_KONTAKTYSTANOWISKO].SetInteger(Flag(options.OPCJE_KONTAKTYSTANOWISKO));
  p[AOPCJE_KONTAKTYNIPPESEL].SetInteger(Flag(options.OPCJE_KONTAKTYNIPPESEL));

  p.Procedure().Execute();
  id = p[OID].AsInteger();
  return p[OAKCJA].AsInteger();
}

}  // namespace zv
