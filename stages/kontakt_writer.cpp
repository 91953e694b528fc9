/*
 * Fills in and calls SP_IMPORTKONTAKTY for one contact person. ContactProcedure holds a
 * ProcedureParams built from a list of parameter names, and the Param enum indexes that list by
 * position. SetContact writes every input from a TKontakt and the import options. WriteContact
 * then executes the call and reads OID and OAKCJA. ContactAnswer reads the same two outputs from a
 * list of values returned for a packed call. ResetContact restores a record to its defaults before
 * it is filled again.
 */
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
  // Each value is an index into the name list passed to ProcedureParams in the constructor. A new
  // parameter must go in at the same position in both, or every later index would address the
  // wrong parameter.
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

// Sent as the id of no notification type and no EXX id. As the default key number it also tells
// ContactKey that no numeric key is known.
constexpr std::int32_t kNone = -1;
// No birthday, name day, anniversary or expiry: the zero date.
constexpr TDateTime kNoDate = 0;

// Turns a yes/no option into the 0 or 1 the procedure takes.
std::int32_t Flag(bool on) { return on ? 1 : 0; }

// The contact's own source key: its text when only the text is known, else the number.
std::string ContactKey(const TKontakt& record) {
  // Example: text "K12" with number -1 gives "K12". Number 45 gives "45", even when a text is also
  // set. With neither set the key is "-1".
  if (!record.IDKONTAKTZEW.empty() && record.IDKONTAKTZEWNR == kNone) return record.IDKONTAKTZEW;
  return std::to_string(record.IDKONTAKTZEWNR);
}

}  // namespace

// Assigning a default-built record restores every in-class default at once: empty texts, -1 ids
// and keys, PLEC -1, GLOWNY 0.
void ResetContact(TKontakt& record) { record = TKontakt{}; }

// The order of these names must match the Param enum one for one.
ContactProcedure::ContactProcedure(fb::StoredProcedure& component)
    : params_(component, {"OID",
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

// Only sets the inputs; nothing is sent. Every input is set on each call, so no value is left over
// from the previous record.
void SetContact(const ContactProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                const TKontakt& record) {
  const ProcedureParams& p = procedure.Params();
  p[AIDSYSTEM].SetInteger(system_id);
  p[AIDKONTAKTZEW].SetString(ContactKey(record));
  // The same contact table code goes to both the CRM-side and the source-side table input.
  p[AIDTABELIKONTAKT].SetInteger(key_map::kContact);
  // The contractor's number goes as text; a record whose contractor was never set sends "-1".
  p[AIDKONTRAHENTZEW].SetString(std::to_string(record.IDKONTRAHENTZEWNR));
  p[AIDKONTRAHENT].SetInteger(record.IDKONTRAHENT);
  p[AIDTABELIKONTRAHENT].SetInteger(key_map::kContractor);
  p[AIDTABELIKONTAKTZEW].SetInteger(key_map::kContact);
  p[AIDTABELIKONTRAHENTZEW].SetInteger(key_map::kContractor);
  // The contact name doubles as the document number, cut to 50 here, while AKONTAKT below takes it
  // cut to 80.
  p.SetText(ANUMERDOKZEW, record.KONTAKT, 50);
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  p.SetText(ASTANOWISKO, record.STANOWISKO, 250);
  p.SetText(ATELEFON1, record.TELEFON1, 20);
  p.SetText(ATELEFON2, record.TELEFON2, 20);
  p.SetText(AFAX, record.FAX, 20);
  p.SetText(ATELEFONKOMORKOWY, record.TELEFONKOMORKOWY, 20);
  // Status, edit and deleted flags always go as 0.
  p[ASTATUS].SetInteger(0);
  p[AEDIT].SetInteger(0);
  p[AUSUNIETY].SetInteger(0);
  // Each write is stamped with the time of its own call, not a time from the source.
  p[ADATAWPISU].SetDateTime(Now());
  p[AIDOPERATORA].SetInteger(options.IdOperatora);
  p[AGLOWNY].SetInteger(record.GLOWNY);
  p.SetText(ADECYZYJNOSC, record.DECYZYJNOSC, 80);
  p.SetText(AKONTAKT, record.KONTAKT, 80);
  p.SetText(AEMAIL, record.EMAIL, 80);
  // Login, password, key and messenger id always go empty.
  p[ALOGIN].SetString("");
  p[AHASLO].SetString("");
  p.SetText(AADRES, record.ADRES, 250);
  p.SetText(AKODPOCZTOWY, record.KODPOCZTOWY, 10);
  p.SetText(AKIERUNEK, record.KIERUNEK, 6);
  p.SetText(AMIASTO, record.MIASTO, 250);
  p.SetText(AKRAJ, record.KRAJ, 250);
  // Birthday, name day, anniversary and expiry always go as the zero date.
  p[ADATAURODZIN].SetDateTime(kNoDate);
  p[ATERMINIMIENIN].SetDateTime(kNoDate);
  p[AEXXID].SetInteger(kNone);
  // The default -1 passes through when the source gives no gender.
  p[APLEC].SetInteger(record.PLEC);
  p[AROCZNICA].SetDateTime(kNoDate);
  // The correspondence address inputs take the same address, postal code, city and country as the
  // main ones.
  p.SetText(AADRESKOR, record.ADRES, 250);
  p.SetText(AKODPOCZTOWYKOR, record.KODPOCZTOWY, 10);
  p.SetText(AMIASTOKOR, record.MIASTO, 250);
  p.SetText(AKRAJKOR, record.KRAJ, 250);
  p[AIDODDZIALU].SetInteger(options.IdOddzialu);
  p[ATYPPOWIADOMIENIA].SetInteger(kNone);
  p[AKLUCZ].SetString("");
  p[AEXPIR].SetDateTime(kNoDate);
  // The province and the house and flat numbers are copied to both their main and correspondence
  // inputs.
  p.SetText(AWOJEWODZTWO, record.WOJEWODZTWO, 250);
  p.SetText(AWOJEWODZTWOKOR, record.WOJEWODZTWO, 250);
  p.SetText(AADRESDOM, record.ADRESDOM, 10);
  p.SetText(AADRESDOMKOR, record.ADRESDOM, 10);
  p.SetText(AADRESMIESZKANIE, record.ADRESMIESZKANIE, 10);
  p.SetText(AADRESMIESZKANIEKOR, record.ADRESMIESZKANIE, 10);
  p.SetText(AADRESPOKOJ, record.ADRESPOKOJ, 10);
  p.SetText(AADRESPOKOJKOR, record.ADRESPOKOJKOR, 10);
  p.SetText(APESEL, record.PESEL, 15);
  p.SetText(AWWW, record.WWW, 250);
  p[AKOMUNIKATORID].SetString("");
  p.SetText(ANIP, record.NIP, 20);
  p.SetText(ASKYPE, record.SKYPE, 32);
  // The four update options decide which data the procedure updates for an existing contact.
  p[AOPCJE_KONTAKTYWSZYSTKIEDANE].SetInteger(Flag(options.OPCJE_KONTAKTYWSZYSTKIEDANE));
  p[AOPCJE_KONTAKTYDANETELEADR].SetInteger(Flag(options.OPCJE_KONTAKTYDANETELEADR));
  p[AOPCJE_KONTAKTYSTANOWISKO].SetInteger(Flag(options.OPCJE_KONTAKTYSTANOWISKO));
  p[AOPCJE_KONTAKTYNIPPESEL].SetInteger(Flag(options.OPCJE_KONTAKTYNIPPESEL));
}

// The outputs are read only after Execute returns, so a failing call leaves `id` untouched.
int WriteContact(const ContactProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                 const TKontakt& record, std::int32_t& id) {
  SetContact(procedure, system_id, options, record);
  const ProcedureParams& p = procedure.Params();
  p.Procedure().Execute();
  // OID and OAKCJA are output parameters, read from the component after the call.
  id = p[OID].AsInteger();
  return p[OAKCJA].AsInteger();
}

// Picks OID and OAKCJA out of `outputs` by their position in the name list, just as WriteContact
// reads them from the component.
int ContactAnswer(const ContactProcedure& procedure, const std::vector<fb::Value>& outputs, std::int32_t& id) {
  const ProcedureParams& p = procedure.Params();
  id = p.Answer(outputs, OID).AsInteger();
  return p.Answer(outputs, OAKCJA).AsInteger();
}

}  // namespace zv
