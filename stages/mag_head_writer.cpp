/*
 * Sends one warehouse document header to SP_IMPORTUJMAGHEAD, built like the item writer. One
 * X-macro list gives the slot enum and the names WarehouseHeaderProcedure finds once.
 * ResetWarehouseHeader readies a TMagHead for the next row. WriteWarehouseHeader then fills every
 * input from the record, the configuration and key_map ids, executes, and returns the action code
 * and the CRM document id.
 */
#include "stages/mag_head_writer.h"

#include "platform/text.h"
#include "stages/key_map.h"

namespace zv {
namespace {

// The parameters in the order of the procedure's list.
// clang-format off
#define ZV_MAGHEAD_PARAMS(X)                                                                                        \
  X(OIDDOKUMENTUMAG) X(OAKCJA) X(AIDSYSTEM) X(AIDTABELIKONTRAHENT) X(AIDTABELIKONTRAHENTZEW) X(AIDKONTRAHENTZEW)    \
  X(AIDKONTRAHENTA) X(AIDTABELIDOKUMENTYMAG) X(AIDTABELIDOKUMENTYMAGZEW) X(AIDDOKUMENTYMAGZEW) X(AIDKOREKTYZWEW)    \
  X(ANUMERDOKZEW) X(AWERSJAZRODLA) X(AIDMAGAZYN) X(AIDMAGAZYN_DOCELOWY) X(AIDTYPU) X(AIDTABELIFAKHEAD)               \
  X(AIDTABELIFAKHEADZEW) X(AFAKHEADZEW) X(AIDFAKHEAD) X(ANUMER) X(ANUMER_STR) X(ADATADOKUMENTU) X(AIDOPERATORA)    \
  X(AIDPRACOWNIKA) X(ANETTO) X(AVAT) X(AUWAGI) X(ADODATKOWE) X(AIDKONFIMPORT) X(AOPCJE) X(ASUFIX) X(AIDETAPU)       \
  X(ADOKUMENTMOPIS) X(ANUMERDOKZEWHANDL)
// clang-format on

#define ZV_SLOT(name) name,
// Slots follow the list, whose outputs come first: OIDDOKUMENTUMAG is 0, OAKCJA 1, AIDSYSTEM 2.
enum Param : std::size_t { ZV_MAGHEAD_PARAMS(ZV_SLOT) };
#undef ZV_SLOT

using text::FirstChars;

}  // namespace

// A value-initialised TMagHead gives every field its in-class default, -1 for ids and 0 for
// amounts.
void ResetWarehouseHeader(TMagHead& record) {
  record = TMagHead{};
  // The zero date is replaced by the current time, so a header that is given no date is sent dated
  // now.
  record.DATADOKUMENTU = Now();
}

#define ZV_NAME(name) #name,
WarehouseHeaderProcedure::WarehouseHeaderProcedure(fb::StoredProcedure& procedure)
    : params_(procedure, {ZV_MAGHEAD_PARAMS(ZV_NAME)}) {}
#undef ZV_NAME

WriteAnswer WriteWarehouseHeader(const WarehouseHeaderProcedure& procedure, std::int32_t system_id,
                                 const TOpcjeGImp& options, const TMagHead& r) {
  const ProcedureParams& p = procedure.Params();
  p[AIDSYSTEM].SetInteger(system_id);
  p[AIDTABELIKONTRAHENT].SetInteger(key_map::kContractor);
  p[AIDTABELIKONTRAHENTZEW].SetInteger(key_map::kContractor);
  // The contractor goes both as its source code and as its CRM id, which is -1 when not known.
  p[AIDKONTRAHENTZEW].SetString(FirstChars(r.IDKONTRAHENTZEW, 100));
  p[AIDKONTRAHENTA].SetInteger(r.IDKONTRAHENTA);
  p[AIDTABELIDOKUMENTYMAG].SetInteger(key_map::kWarehouseDoc);
  p[AIDTABELIDOKUMENTYMAGZEW].SetInteger(key_map::kWarehouseDoc);
  p[AIDDOKUMENTYMAGZEW].SetString(FirstChars(r.IDDOKUMENTYMAGZEW, 100));
  p[AIDKOREKTYZWEW].SetString(FirstChars(r.IDKOREKTYZWEW, 100));
  p[ANUMERDOKZEW].SetString(FirstChars(r.NUMERDOKZEW, 50));
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  p[AIDMAGAZYN].SetInteger(r.IDMAGAZYN);
  p[AIDMAGAZYN_DOCELOWY].SetInteger(r.IDMAGAZYN_DOCELOWY);
  p[AIDTYPU].SetInteger(r.IDTYPU);
  p[AIDTABELIFAKHEAD].SetInteger(key_map::kInvoiceHeader);
  p[AIDTABELIFAKHEADZEW].SetInteger(key_map::kInvoiceHeader);
  p[AFAKHEADZEW].SetString(FirstChars(r.FAKHEADZEW, 100));
  p[AIDFAKHEAD].SetInteger(r.IDFAKHEAD);
  p[ANUMER].SetInteger(r.NUMER);
  // Each text has its own limit: 100 for keys, 50 for the number, 30 for the number text and the
  // commercial number, 10 for the series, 250 for the description.
  p[ANUMER_STR].SetString(FirstChars(r.NUMER_STR, 30));
  p[ADATADOKUMENTU].SetDateTime(r.DATADOKUMENTU);
  p[AIDOPERATORA].SetInteger(r.IDOPERATORA);
  p[AIDPRACOWNIKA].SetInteger(r.IDPRACOWNIKA);
  p[ANETTO].SetFloat(r.NETTO);
  p[AVAT].SetFloat(r.VAT);
  p[AUWAGI].SetString(r.UWAGI);
  p[ADODATKOWE].SetString(r.DODATKOWE);
  // The configuration's import id goes with every header.
  p[AIDKONFIMPORT].SetInteger(options.IdKonfImport);
  p[AOPCJE].SetInteger(0);
  p[ASUFIX].SetString(FirstChars(r.SUFIX, 10));
  p[AIDETAPU].SetInteger(r.IDETAPU);
  p[ADOKUMENTMOPIS].SetString(FirstChars(r.DOKUMENTMOPIS, 250));
  p[ANUMERDOKZEWHANDL].SetString(FirstChars(r.NUMERDOKZEWHANDL, 30));
  p.Procedure().Execute();
  // The list puts the document id before the action code, but the answer gives the action code
  // first.
  return {p[OAKCJA].AsInteger(), p[OIDDOKUMENTUMAG].AsInteger()};
}

}  // namespace zv
