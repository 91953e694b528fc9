/*
 * Maps a TFakHead invoice header onto the inputs of the header import procedure and runs it. One
 * X-macro list names every parameter in the procedure's order. It expands once into an enum of
 * positions and once into the list of names handed to ProcedureParams, so the two stay aligned
 * only while both come from that one macro. WriteInvoiceHeader fills the inputs from the system
 * id, the configuration and the record, cutting texts to their parameter's length. It then
 * executes the procedure and reads back OAKCJA and OID.
 */
#include "stages/invoice_header_writer.h"

#include "platform/text.h"
#include "stages/key_map.h"

namespace zv {
namespace {

// The parameters in the procedure's own order.
// clang-format off
#define ZV_FAKHEAD_PARAMS(X)                                                                                      \
  X(OID) X(OAKCJA) X(AIDSYSTEM) X(AIDOPERATORA) X(AIDODDZIALU) X(AIDTABELIKONTRAHENT) X(AIDTABELIKONTRAHENTZEW)    \
  X(AIDKONTRAHENTZEW) X(AIDKONTRAHENTA) X(AIDTABELIFAKTURY) X(AIDTABELIFAKTURYZEW) X(AIDFAKTURYZEW)               \
  X(ANUMERDOKZEW) X(AWERSJAZRODLA) X(AIDFAKTURYKORZEW) X(AIDRODZAJ) X(ASPRZEDAWCA) X(AIDODBIORCYZEW)               \
  X(AIDODBIORCY) X(AODBIORCA) X(AIDTYPU) X(ANUMER) X(AIDSUFIX) X(AIDETAPU) X(AIDPLATNOSCI) X(AANULOWANY) X(ASUFIX) \
  X(ANAZWA) X(ANIP) X(AKOD) X(ANUMER_STR) X(APODULICA) X(APODNRDOMU) X(APODNRLOKALU) X(AADRES) X(AMIASTO)          \
  X(APANSTWO) X(APLATNOSC) X(ADOKUMENT) X(ANETTO) X(AVAT) X(AWPLATA) X(AZAOKRAGL) X(ADATADOKUMENTU)                \
  X(ADATASPRZEDAZY) X(ATERMINZAPLATY) X(ADATAWPISU) X(ARABATNETTO) X(ARABATVAT) X(ARABATOPIS) X(AEXXID)           \
  X(AEXXLOGIN) X(ASTATUS) X(ASYNC) X(AFAKTURAOPIS) X(AODBIORCANAZWA) X(AODBIORCAADRES) X(AODBIORCAKOD)             \
  X(AODBIORCAMIASTO) X(AOPCJE_KONTRAHENCIWSZYSTKIEDANE) X(AOPCJE_KONTRAHENCIDANETELEADR)                           \
  X(AOPCJE_KONTRAHENCILIMITKREDYTU) X(AOPCJE_KONTRAHENCIMANAGER) X(AOPCJE_KONTRAHENCINIPREGON)                     \
  X(AOPCJE_KONTRAHENCIODDZIALY) X(AOPCJE_SZUKACNIPSKROT) X(AOPCJE_SZUKACNIP) X(AOPCJE_SZUKACSKROT)                 \
  X(AOPCJE_SZUKACNAZWA) X(AOPCJE_FAKTURYOPERATORNAZWA) X(AWARTOPAKWYD) X(AWARTOPAKZWR) X(AIDKONFIMPORT)             \
  X(AIDMAGAZYNU) X(AIDFAKTURYKOR) X(ANUMERSTRKOR)
// clang-format on

#define ZV_SLOT(name) name,
// OID is 0, OAKCJA 1 and so on: each enumerator is the position of its name in ZV_FAKHEAD_PARAMS,
// the same position that name has in the list built by InvoiceHeaderParams. A new parameter goes
// into the macro in the procedure's order; a separate list could let indexes and names drift
// apart.
enum Param : std::size_t { ZV_FAKHEAD_PARAMS(ZV_SLOT) };
#undef ZV_SLOT

// Upper-cases first, then keeps the first `length` characters: Upper("Nowak", 3) gives "NOW".
std::string Upper(std::string_view text, std::size_t length) { return text::FirstChars(text::UpperCase(text), length); }

}  // namespace

void ResetInvoiceHeader(TFakHead& record, TDateTime now) {
  // Assigning a fresh TFakHead restores every declared default, for example AIDKONTRAHENTA -1 and
  // ASYNC 1. The four dates then take `now` instead of 0, so a caller that sets only some of them
  // still sends a real date for the rest.
  record = TFakHead{};
  record.ADATADOKUMENTU = record.ADATASPRZEDAZY = record.ATERMINZAPLATY = record.ADATAWPISU = now;
}

ProcedureParams InvoiceHeaderParams(fb::StoredProcedure& procedure) {
// Expands each parameter to its name as a string literal, in the same order as the Param enum:
// "OID", "OAKCJA", and so on.
#define ZV_NAME(name) #name,
  return ProcedureParams(procedure, {ZV_FAKHEAD_PARAMS(ZV_NAME)});
#undef ZV_NAME
}

// Sets inputs only: OID and OAKCJA are never set here and are read back after Execute. Every text
// goes through FirstChars with its parameter's length, so a 60-character ANUMERDOKZEW arrives as
// its first 50 characters.
WriteAnswer WriteInvoiceHeader(const ProcedureParams& p, int system, const TOpcjeGImp& options, const TFakHead& r) {
  using text::FirstChars;
  p[AIDSYSTEM].SetInteger(system);
  p[AIDOPERATORA].SetInteger(options.IdOperatora);
  p[AIDODDZIALU].SetInteger(options.IdOddzialu);
  // The CRM table of the contractor comes from key_map. The record gives only the source-side
  // table, AIDTABELIKONTRAHENTZEW, which is 25 by default.
  p[AIDTABELIKONTRAHENT].SetInteger(key_map::kContractor);
  p[AIDTABELIKONTRAHENTZEW].SetInteger(r.AIDTABELIKONTRAHENTZEW);
  p[AIDKONTRAHENTZEW].SetString(FirstChars(r.AIDKONTRAHENTZEW, 100));
  p[AIDKONTRAHENTA].SetInteger(r.AIDKONTRAHENTA);
  // The same key_map table is sent both as the CRM table and as the source table of the invoice.
  p[AIDTABELIFAKTURY].SetInteger(key_map::kInvoiceHeader);
  p[AIDTABELIFAKTURYZEW].SetInteger(key_map::kInvoiceHeader);
  p[AIDFAKTURYZEW].SetString(FirstChars(r.AIDFAKTURYZEW, 100));
  p[ANUMERDOKZEW].SetString(FirstChars(r.ANUMERDOKZEW, 50));
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  p[AIDFAKTURYKORZEW].SetString(FirstChars(r.AIDFAKTURYKORZEW, 100));
  p[AIDRODZAJ].SetInteger(r.AIDRODZAJ);
  p[ASPRZEDAWCA].SetString(FirstChars(r.ASPRZEDAWCA, 121));
  p[AIDODBIORCYZEW].SetString(FirstChars(r.AIDODBIORCYZEW, 100));
  p[AIDODBIORCY].SetInteger(r.AIDODBIORCY);
  // The receiver, the address and the receiver's name and address are upper-cased before the cut;
  // all other texts keep their case.
  p[AODBIORCA].SetString(Upper(r.AODBIORCA, 80));
  p[AIDTYPU].SetInteger(r.AIDTYPU);
  p[ANUMER].SetInteger(r.ANUMER);
  p[AIDSUFIX].SetInteger(r.AIDSUFIX);
  p[AIDETAPU].SetInteger(r.AIDETAPU);
  p[AIDPLATNOSCI].SetInteger(r.AIDPLATNOSCI);
  p[AANULOWANY].SetInteger(r.AANULOWANY);
  p[ASUFIX].SetString(FirstChars(r.ASUFIX, 10));
  p[ANAZWA].SetString(FirstChars(r.ANAZWA, 50));
  p[ANIP].SetString(FirstChars(r.ANIP, 20));
  p[AKOD].SetString(FirstChars(r.AKOD, 10));
  p[ANUMER_STR].SetString(FirstChars(r.ANUMER_STR, 30));
  p[APODULICA].SetString(FirstChars(r.APODULICA, 250));
  p[APODNRDOMU].SetString(FirstChars(r.APODNRDOMU, 10));
  p[APODNRLOKALU].SetString(FirstChars(r.APODNRLOKALU, 10));
  p[AADRES].SetString(Upper(r.AADRES, 250));
  p[AMIASTO].SetString(FirstChars(r.AMIASTO, 80));
  p[APANSTWO].SetString(FirstChars(r.APANSTWO, 80));
  p[APLATNOSC].SetString(FirstChars(r.APLATNOSC, 80));
  p[ADOKUMENT].SetString(FirstChars(r.ADOKUMENT, 80));
  p[ANETTO].SetFloat(r.ANETTO);
  p[AVAT].SetFloat(r.AVAT);
  p[AWPLATA].SetFloat(r.AWPLATA);
  p[AZAOKRAGL].SetFloat(r.AZAOKRAGL);
  p[ADATADOKUMENTU].SetDateTime(r.ADATADOKUMENTU);
  p[ADATASPRZEDAZY].SetDateTime(r.ADATASPRZEDAZY);
  p[ATERMINZAPLATY].SetDateTime(r.ATERMINZAPLATY);
  p[ADATAWPISU].SetDateTime(r.ADATAWPISU);
  p[ARABATNETTO].SetFloat(r.ARABATNETTO);
  p[ARABATVAT].SetFloat(r.ARABATVAT);
  p[ARABATOPIS].SetString(FirstChars(r.ARABATOPIS, 250));
  p[AEXXID].SetInteger(r.AEXXID);
  p[AEXXLOGIN].SetString(FirstChars(r.AEXXLOGIN, 30));
  p[ASTATUS].SetInteger(r.ASTATUS);
  p[ASYNC].SetInteger(r.ASYNC);
  p[AFAKTURAOPIS].SetString(FirstChars(r.AFAKTURAOPIS, 250));
  p[AODBIORCANAZWA].SetString(Upper(r.AODBIORCANAZWA, 250));
  p[AODBIORCAADRES].SetString(Upper(r.AODBIORCAADRES, 250));
  p[AODBIORCAKOD].SetString(FirstChars(r.AODBIORCAKOD, 10));
  p[AODBIORCAMIASTO].SetString(FirstChars(r.AODBIORCAMIASTO, 80));
  // Flags of the configuration are sent as 1 or 0.
  p[AOPCJE_KONTRAHENCIWSZYSTKIEDANE].SetInteger(options.OPCJE_KONTRAHENCIWSZYSTKIEDANE ? 1 : 0);
  p[AOPCJE_KONTRAHENCIDANETELEADR].SetInteger(options.OPCJE_KONTRAHENCIDANETELEADR ? 1 : 0);
  p[AOPCJE_KONTRAHENCILIMITKREDYTU].SetInteger(options.OPCJE_KONTRAHENCILIMITKREDYTU ? 1 : 0);
  p[AOPCJE_KONTRAHENCIMANAGER].SetInteger(options.OPCJE_KONTRAHENCIMANAGER ? 1 : 0);
  p[AOPCJE_KONTRAHENCINIPREGON].SetInteger(options.OPCJE_KONTRAHENCINIPREGON ? 1 : 0);
  // Always 0, whatever the configuration holds.
  p[AOPCJE_KONTRAHENCIODDZIALY].SetInteger(0);
  // The search options are sent as the integers they hold, not turned into flags.
  p[AOPCJE_SZUKACNIPSKROT].SetInteger(options.OPCJE_SZUKACNIPSKROT);
  p[AOPCJE_SZUKACNIP].SetInteger(options.OPCJE_SZUKACNIP);
  p[AOPCJE_SZUKACSKROT].SetInteger(options.OPCJE_SZUKACSKROT);
  p[AOPCJE_SZUKACNAZWA].SetInteger(options.OPCJE_SZUKACNAZWA);
  p[AOPCJE_FAKTURYOPERATORNAZWA].SetInteger(options.OPCJE_FAKTURYOPERATORNAZWA ? 1 : 0);
  p[AWARTOPAKWYD].SetFloat(r.AWARTOPAKWYD);
  p[AWARTOPAKZWR].SetFloat(r.AWARTOPAKZWR);
  p[AIDKONFIMPORT].SetInteger(options.IdKonfImport);
  p[AIDMAGAZYNU].SetInteger(r.AIDMAGAZYNU);
  p[AIDFAKTURYKOR].SetInteger(r.AIDFAKTURYKOR);
  p[ANUMERSTRKOR].SetString(FirstChars(r.ANUMERSTRKOR, 30));
  p.Procedure().Execute();
  // The answer is read from the output parameters of this one call, OAKCJA first and OID second.
  return {p[OAKCJA].AsInteger(), p[OID].AsInteger()};
}

}  // namespace zv
