/*
 * Sends one warehouse item to SP_IMPORTUJMAGDETAIL. A single X-macro list of the procedure's
 * parameters yields both the slot enum and the names WarehouseItemProcedure looks up once, so
 * slots and names cannot fall out of step. WriteWarehouseItem sets each input by slot from a
 * TMagDetail, the configuration and fixed key_map table ids, executes, and reads back the action
 * code and the CRM item id.
 */
#include "stages/mag_detail_writer.h"

#include "platform/text.h"
#include "stages/key_map.h"
#include "stages/warehouse_values.h"

namespace zv {
namespace {

// The parameters in the order of the procedure's list.
// clang-format off
#define ZV_MAGDETAIL_PARAMS(X)                                                                                     \
  X(OAKCJA) X(OIDMAGDETAIL) X(AIDSYSTEM) X(AIDTABELIDOKUMENTYMAG) X(AIDTABELIDOKUMENTYMAGZEW) X(AIDDOKUMENTYMAGZEW) \
  X(AIDDOKUMENTYMAG) X(ANUMERDOKZEW) X(AWERSJAZRODLA) X(AIDTABELIFAKDETAIL) X(AIDTABELIFAKDETAILZEW)               \
  X(AFAKDETAILZEW) X(AIDFAKDETAIL) X(AIDTABELIMAGDETAIL) X(AIDTABELIMAGDETAILZEW) X(AMAGDETAILZEW)                 \
  X(AMAGDETAILKOREKTY) X(AIDTABELITOWARY) X(AIDTABELITOWARYZEW) X(AIDTOWARUZEW) X(ALP) X(AIDTOWARU) X(AIDJM)       \
  X(AJM) X(AILOSC) X(AILOSCWYDANO) X(AILOSCZAREZERWOWANO) X(ACENANETTO) X(AWARTOSCNETTO) X(AWARTOSCRABAT)         \
  X(AWARTOSCVAT) X(AUWAGI) X(ADODATKOWE) X(AOPCJE)
// clang-format on

#define ZV_SLOT(name) name,
// Each value is its name's index in the list given to ProcedureParams: OAKCJA is 0, OIDMAGDETAIL
// 1, AIDSYSTEM 2; a parameter added to the list gets its slot and its name at the same place.
enum Param : std::size_t { ZV_MAGDETAIL_PARAMS(ZV_SLOT) };
#undef ZV_SLOT

using text::FirstChars;

}  // namespace

#define ZV_NAME(name) #name,
// The position of every listed name is found here, so an unknown name raises before any item is
// written.
WarehouseItemProcedure::WarehouseItemProcedure(fb::StoredProcedure& procedure)
    : params_(procedure, {ZV_MAGDETAIL_PARAMS(ZV_NAME)}) {}
#undef ZV_NAME

WriteAnswer WriteWarehouseItem(const WarehouseItemProcedure& procedure, std::int32_t system_id,
                               const TOpcjeGImp& options, const TMagDetail& r) {
  const ProcedureParams& p = procedure.Params();
  p[AIDSYSTEM].SetInteger(system_id);
  // Both parameters of each table pair get the same key_map id.
  p[AIDTABELIDOKUMENTYMAG].SetInteger(key_map::kWarehouseDoc);
  p[AIDTABELIDOKUMENTYMAGZEW].SetInteger(key_map::kWarehouseDoc);
  // Keys are cut to 100 characters and the number to 50, so a longer value is shortened, not
  // refused.
  p[AIDDOKUMENTYMAGZEW].SetString(FirstChars(r.IDDOKUMENTYMAGZEW, 100));
  p[AIDDOKUMENTYMAG].SetInteger(r.IDDOKUMENTYMAG);
  p[ANUMERDOKZEW].SetString(FirstChars(r.NUMERDOKZEW, 50));
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  p[AIDTABELIFAKDETAIL].SetInteger(key_map::kInvoiceItem);
  p[AIDTABELIFAKDETAILZEW].SetInteger(key_map::kInvoiceItem);
  p[AFAKDETAILZEW].SetString(FirstChars(r.FAKDETAILZEW, 100));
  p[AIDFAKDETAIL].SetInteger(r.IDFAKDETAIL);
  p[AIDTABELIMAGDETAIL].SetInteger(key_map::kWarehouseItem);
  p[AIDTABELIMAGDETAILZEW].SetInteger(key_map::kWarehouseItem);
  p[AMAGDETAILZEW].SetString(FirstChars(r.MAGDETAILZEW, 100));
  p[AMAGDETAILKOREKTY].SetString(FirstChars(r.MAGDETAILKOREKTY, 100));
  p[AIDTABELITOWARY].SetInteger(key_map::kProduct);
  p[AIDTABELITOWARYZEW].SetInteger(key_map::kProduct);
  p[AIDTOWARUZEW].SetString(FirstChars(r.IDTOWARUZEW, 100));
  p[ALP].SetInteger(r.LP);
  p[AIDTOWARU].SetInteger(r.IDTOWARU);
  p[AIDJM].SetInteger(r.IDJM);
  // The unit goes as WarehouseUnitText of the text read, not as read.
  p[AJM].SetString(WarehouseUnitText(r.JM));
  p[AILOSC].SetFloat(r.ILOSC);
  p[AILOSCWYDANO].SetFloat(r.ILOSCWYDANO);
  p[AILOSCZAREZERWOWANO].SetFloat(r.ILOSCZAREZERWOWANO);
  p[ACENANETTO].SetFloat(r.CENANETTO);
  p[AWARTOSCNETTO].SetFloat(r.WARTOSCNETTO);
  p[AWARTOSCRABAT].SetFloat(r.WARTOSCRABAT);
  p[AWARTOSCVAT].SetFloat(r.WARTOSCVAT);
  // Remarks and extra data go whole, with no cut.
  p[AUWAGI].SetString(r.UWAGI);
  p[ADODATKOWE].SetString(r.DODATKOWE);
  // Options are always 0 here, whatever the configuration holds.
  p[AOPCJE].SetInteger(0);
  // Runs in the component's transaction started by the caller; an error leaves here before any
  // output is read.
  p.Procedure().Execute();
  // The outputs are read from the same component after the call: the action code first, then the
  // item id.
  return {p[OAKCJA].AsInteger(), p[OIDMAGDETAIL].AsInteger()};
}

}  // namespace zv
