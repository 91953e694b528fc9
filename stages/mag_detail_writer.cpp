#include "stages/mag_detail_writer.h"

#include "platform/text.h"
#include "stages/key_map.h"
#include "stages/warehouse_values.h"

namespace zv {
namespace {

// The parameters in the order of the procedure's list.
enum Param : std::size_t {
  OAKCJA, OIDMAGDETAIL, AIDSYSTEM, AIDTABELIDOKUMENTYMAG, AIDTABELIDOKUMENTYMAGZEW, AIDDOKUMENTYMAGZEW,
  AIDDOKUMENTYMAG, ANUMERDOKZEW, AWERSJAZRODLA, AIDTABELIFAKDETAIL, AIDTABELIFAKDETAILZEW, AFAKDETAILZEW,
  AIDFAKDETAIL, AIDTABELIMAGDETAIL, AIDTABELIMAGDETAILZEW, AMAGDETAILZEW, AMAGDETAILKOREKTY, AIDTABELITOWARY,
  AIDTABELITOWARYZEW, AIDTOWARUZEW, ALP, AIDTOWARU, AIDJM, AJM, AILOSC, AILOSCWYDANO, AILOSCZAREZERWOWANO,
  ACENANETTO, AWARTOSCNETTO, AWARTOSCRABAT, AWARTOSCVAT, AUWAGI, ADODATKOWE, AOPCJE,
};

}  // namespace

WarehouseItemProcedure::WarehouseItemProcedure(fb::StoredProcedure& procedure)
    : params_(procedure,
              {"OAKCJA", "OIDMAGDETAIL", "AIDSYSTEM", "AIDTABELIDOKUMENTYMAG", "AIDTABELIDOKUMENTYMAGZEW",
               "AIDDOKUMENTYMAGZEW", "AIDDOKUMENTYMAG", "ANUMERDOKZEW", "AWERSJAZRODLA", "AIDTABELIFAKDETAIL",
               "AIDTABELIFAKDETAILZEW", "AFAKDETAILZEW", "AIDFAKDETAIL", "AIDTABELIMAGDETAIL", "AIDTABELIMAGDETAILZEW",
               "AMAGDETAILZEW", "AMAGDETAILKOREKTY", "AIDTABELITOWARY", "AIDTABELITOWARYZEW", "AIDTOWARUZEW", "ALP",
               "AIDTOWARU", "AIDJM", "AJM", "AILOSC", "AILOSCWYDANO", "AILOSCZAREZERWOWANO", "ACENANETTO",
               "AWARTOSCNETTO", "AWARTOSCRABAT", "AWARTOSCVAT", "AUWAGI", "ADODATKOWE", "AOPCJE"}) {}

ImportAnswer WriteWarehouseItem(const WarehouseItemProcedure& procedure, int system, const TOpcjeGImp& options,
                                const TMagDetail& record) {
  const ProcedureParams& p = procedure.Params();
  p[AIDSYSTEM].SetInteger(system);
  p[AIDTABELIDOKUMENTYMAG].SetInteger(key_map::kWarehouseDoc);
  p[AIDTABELIDOKUMENTYMAGZEW].SetInteger(key_map::kWarehouseDoc);
  p[AIDDOKUMENTYMAGZEW].SetString(text::FirstChars(record.item_key, 100));
  p[AIDDOKUMENTYMAG].SetInteger(record.document_id);
  p[ANUMERDOKZEW].SetString(text::FirstChars(record.document_number_text, 50));
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  p[AIDTABELIFAKDETAIL].SetInteger(key_map::kInvoiceItem);
  p[AIDTABELIFAKDETAILZEW].SetInteger(key_map::kInvoiceItem);
  p[AFAKDETAILZEW].SetString(text::FirstChars(record.invoice_item_key, 100));
  p[AIDFAKDETAIL].SetInteger(record.invoice_item_id);
  p[AIDTABELIMAGDETAIL].SetInteger(key_map::kWarehouseItem);
  p[AIDTABELIMAGDETAILZEW].SetInteger(key_map::kWarehouseItem);
  p[AMAGDETAILZEW].SetString(text::FirstChars(record.item_key, 100));
  p[AMAGDETAILKOREKTY].SetString(text::FirstChars(record.correction_item_key, 100));
  p[AIDTABELITOWARY].SetInteger(key_map::kProduct);
  p[AIDTABELITOWARYZEW].SetInteger(key_map::kProduct);
  p[AIDTOWARUZEW].SetString(text::FirstChars(record.product_code, 100));
  p[ALP].SetInteger(record.line);
  p[AIDTOWARU].SetInteger(record.product_id);
  p[AIDJM].SetInteger(record.unit_id);
  p[AJM].SetString(WarehouseUnitText(record.unit));
  p[AILOSC].SetFloat(record.quantity);
  p[AILOSCWYDANO].SetFloat(record.quantity_issued);
  p[AILOSCZAREZERWOWANO].SetFloat(record.quantity_reserved);
  p[ACENANETTO].SetFloat(record.price);
  p[AWARTOSCNETTO].SetFloat(record.net);
  p[AWARTOSCRABAT].SetFloat(record.discount);
  p[AWARTOSCVAT].SetFloat(record.vat);
  p[AUWAGI].SetString(record.notes);
  p[ADODATKOWE].SetString(record.extra);
  p[AOPCJE].SetInteger(0);
  p.Procedure().Execute();
  return {p[OAKCJA].AsInteger(), p[OIDMAGDETAIL].AsInteger()};
}

}  // namespace zv
