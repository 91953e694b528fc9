/*
 * Fills in and calls SP_IMPORTUJKONTRAHENTA for one contractor. ContractorProcedure holds a
 * ProcedureParams built from a list of parameter names, and the Param enum indexes that list by
 * position. WriteContractor sets every input from a TKontrahent and the import options, executes
 * the call, and returns the action code with the CRM contractor id. ResetContractor restores a
 * record to its defaults.
 */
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
  // Each value is an index into the name list in the constructor. A new parameter must go in at
  // the same position in both, or every later index would shift onto the wrong parameter.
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

// Turns a yes/no option into the 0 or 1 the procedure takes.
std::int32_t Flag(bool on) { return on ? 1 : 0; }

}  // namespace

// Assigning a default-built record restores every in-class default at once.
void ResetContractor(TKontrahent& record) { record = TKontrahent{}; }

// The order of these names must match the Param enum one for one.
ContractorProcedure::ContractorProcedure(fb::StoredProcedure& component)
    : params_(component, {"OIDKONTRAHENTA",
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

// Every input is set on each call, so nothing is left over from the previous record. The outputs
// are read only after Execute returns, so a failing call leaves `id` untouched.
int WriteContractor(const ContractorProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                    const TKontrahent& record, std::int32_t& id) {
  const ProcedureParams& p = procedure.Params();
  p[AIDSYSTEM].SetInteger(system_id);
  // The source key goes as text, cut to 100 characters.
  p.SetText(AIDKONTRAHENTZEW, record.IDKONTRAHENTZEW, 100);
  // The same contractor table code goes to both the CRM-side and the source-side table input.
  p[AIDTABELIKONTRAHENT].SetInteger(key_map::kContractor);
  p[AIDTABELIKONTRAHENTZEW].SetInteger(key_map::kContractor);
  // NUMERDOKZEW serves as the document number, cut to 50, and as the short name, cut to 30.
  // Example: a 40-character value goes whole as the number but loses its last 10 characters as the
  // short name.
  p.SetText(ANUMERDOKZEW, record.NUMERDOKZEW, 50);
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  p[AIDOPERATORA].SetInteger(options.IdOperatora);
  p.SetText(ASKROTNAZWY, record.NUMERDOKZEW, 30);
  p.SetText(APELNANAZWA, record.PELNANAZWA, 250);
  // An apostrophe is no part of a tax number; sources keep it as a typing slip.
  p.SetText(ANIP, text::ReplaceAll(record.NIP, "'", ""), 20);
  p.SetText(AREGON, record.REGON, 13);
  // The entry date comes from the record, not from the time of the call.
  p[ADATAWPISU].SetDateTime(record.DATAWPISU);
  // The notes go whole, with no cut to a length.
  p[AUWAGI].SetString(record.UWAGI);
  p[AFIRMA].SetInteger(record.FIRMA);
  // Always sent with no head office.
  p[AIDCENTRALI].SetInteger(kNone);
  p[AIDODDZIALU].SetInteger(options.IdOddzialu);
  p.SetText(AADRES, record.ADRES, 250);
  p.SetText(AMIASTO, record.MIASTO, 80);
  p.SetText(AKODPOCZTOWY, record.KODPOCZTOWY, 10);
  p.SetText(AADRESDOM, record.ADRESDOM, 10);
  p.SetText(AADRESMIESZKANIE, record.ADRESMIESZKANIE, 10);
  p.SetText(AWOJEWODZTWO, record.WOJEWODZTWO, 80);
  p.SetText(AKRAJ, record.KRAJ, 80);
  // The correspondence address comes from its own record fields, not from the main address.
  p.SetText(AADRESKOR, record.ADRESKOR, 250);
  p.SetText(AMIASTOKOR, record.MIASTOKOR, 80);
  p.SetText(AKODPOCZTOWYKOR, record.KODPOCZTOWYKOR, 10);
  p.SetText(AADRESDOMKOR, record.ADRESDOMKOR, 10);
  p.SetText(AADRESMIESZKANIEKOR, record.ADRESMIESZKANIEKOR, 10);
  p.SetText(AWOJEWODZTWOKOR, record.WOJEWODZTWOKOR, 80);
  p.SetText(AKRAJKOR, record.KRAJKOR, 80);
  p.SetText(ATYPKONTRAHENTA, record.TYPKONTRAHENTA, 80);
  // Sent as not deleted.
  p[AUSUNIETY].SetInteger(0);
  p.SetText(ATELEFON1, record.TELEFON1, 20);
  p.SetText(ATELEFON2, record.TELEFON2, 20);
  p.SetText(AFAX, record.FAX, 20);
  p.SetText(AEMAIL, record.EMAIL, 80);
  p.SetText(AWWW, record.WWW, 250);
  p.SetText(ASKYPE, record.SKYPE, 32);
  // The dealer number always goes empty.
  p[ANRDEALERSKI].SetString("");
  p.SetText(AEXXLOGIN, record.EXXLOGIN, 30);
  // No source of contact, referring contractor, manager group or subgroup is ever sent by id. The
  // manager, source of contact and subgroup go as texts further down instead.
  p[AIDZRODLOKONTAKTU].SetInteger(kNone);
  p[AGRUPACENOWA].SetInteger(record.GRUPACENOWA);
  p.SetText(AKIERUNEK, record.KIERUNEK, 6);
  p[AIDPOLECAJACEGO].SetInteger(kNone);
  p.SetText(ATELEFONKOMORKOWY, record.TELEFONKOMORKOWY, 20);
  // The credit limit and the discount are sent as floating-point values; the interest percentage
  // always goes as 0.
  p[ALIMITWARTOSC].SetFloat(record.LIMITWARTOSC);
  p[AODSETKIPROCENT].SetFloat(0);
  p[AIDGRUPAMANAGEROW].SetInteger(kNone);
  p[AIDFORMYPLATNOSCI].SetInteger(record.IDFORMYPLATNOSCI);
  p[ATERMINPLATNOSCI].SetInteger(record.TERMINPLATNOSCI);
  p[AIDPODGRUPY].SetInteger(kNone);
  p[AFAKTKLUCZ].SetInteger(record.FAKTKLUCZ);
  // The update flags decide which data the procedure may overwrite on an existing contractor.
  p[AOPCJE_KONTRAHENCIWSZYSTKIEDANE].SetInteger(Flag(options.OPCJE_KONTRAHENCIWSZYSTKIEDANE));
  p[AOPCJE_KONTRAHENCIDANETELEADR].SetInteger(Flag(options.OPCJE_KONTRAHENCIDANETELEADR));
  p[AOPCJE_KONTRAHENCILIMITKREDYTU].SetInteger(Flag(options.OPCJE_KONTRAHENCILIMITKREDYTU));
  p[AOPCJE_KONTRAHENCIMANAGER].SetInteger(Flag(options.OPCJE_KONTRAHENCIMANAGER));
  p[AOPCJE_KONTRAHENCINIPREGON].SetInteger(Flag(options.OPCJE_KONTRAHENCINIPREGON));
  // The branches option is always off, whatever the configuration says.
  p[AOPCJE_KONTRAHENCIODDZIALY].SetInteger(0);
  // The search options are integers and go as they are, without Flag.
  p[AOPCJE_SZUKACNIPSKROT].SetInteger(options.OPCJE_SZUKACNIPSKROT);
  p[AOPCJE_SZUKACNIP].SetInteger(options.OPCJE_SZUKACNIP);
  p[AOPCJE_SZUKACSKROT].SetInteger(options.OPCJE_SZUKACSKROT);
  p[AOPCJE_SZUKACNAZWA].SetInteger(options.OPCJE_SZUKACNAZWA);
  // Without an invoice key there is nothing to match by it.
  p[AOPCJE_SZUKACFAKTKLUCZ].SetInteger(record.FAKTKLUCZ == kNone ? 0 : options.OPCJE_SZUKACFAKTKLUCZ);
  p[AOPCJE_NIEDODAJNOWEGO].SetInteger(options.OPCJE_NIEDODAJNOWEGO);
  // The manager's name is cut to 121 characters.
  p.SetText(AMANAGER, record.MANAGER, 121);
  p.SetText(ASTATUS, record.STATUS, 80);
  p.SetText(AZRODLOKONTAKTU, record.ZRODLOKONTAKTU, 80);
  // The general update option goes as the integer the configuration holds.
  p[AOPCJE_AKTUALIZACJI].SetInteger(options.OpcjeAktualizacji);
  p.SetText(APODGRUPA, record.PODGRUPA, 80);
  p[ARABATPROC].SetFloat(record.RABATPROC);

  // The call runs in the component's transaction; a database error leaves this function before
  // either output is read.
  p.Procedure().Execute();
  id = p[OIDKONTRAHENTA].AsInteger();
  return p[OAKCJA].AsInteger();
}

}  // namespace zv
