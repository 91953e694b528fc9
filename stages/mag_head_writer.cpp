#include "stages/mag_head_writer.h"

#include "platform/text.h"
#include "stages/key_map.h"

namespace zv {
namespace {

// The parameters in the order of the procedure's list.
enum Param : std::size_t {
  OIDDOKUMENTUMAG, OAKCJA, AIDSYSTEM, AIDTABELIKONTRAHENT, AIDTABELIKONTRAHENTZEW, AIDKONTRAHENTZEW, AIDKONTRAHENTA,
  AIDTABELIDOKUMENTYMAG, AIDTABELIDOKUMENTYMAGZEW, AIDDOKUMENTYMAGZEW, AIDKOREKTYZWEW, ANUMERDOKZEW, AWERSJAZRODLA,
  AIDMAGAZYN, AIDMAGAZYN_DOCELOWY, AIDTYPU, AIDTABELIFAKHEAD, AIDTABELIFAKHEADZEW, AFAKHEADZEW, AIDFAKHEAD, ANUMER,
  ANUMER_STR, ADATADOKUMENTU, AIDOPERATORA, AIDPRACOWNIKA, ANETTO, AVAT, AUWAGI, ADODATKOWE, AIDKONFIMPORT, AOPCJE,
  ASUFIX, AIDETAPU, ADOKUMENTMOPIS, ANUMERDOKZEWHANDL,
};

}  // namespace

void ResetWarehouseHeader(TMagHead& record) {
  record = TMagHead{};
  record.date = Now();
}

WarehouseHeaderProcedure::WarehouseHeaderProcedure(fb::StoredProcedure& procedure)
    : params_(procedure,
              {"OIDDOKUMENTUMAG", "OAKCJA", "AIDSYSTEM", "AIDTABELIKONTRAHENT", "AIDTABELIKONTRAHENTZEW",
               "AIDKONTRAHENTZEW", "AIDKONTRAHENTA", "AIDTABELIDOKUMENTYMAG", "AIDTABELIDOKUMENTYMAGZEW",
               "AIDDOKUMENTYMAGZEW", "AIDKOREKTYZWEW", "ANUMERDOKZEW", "AWERSJAZRODLA", "AIDMAGAZYN",
               "AIDMAGAZYN_DOCELOWY", "AIDTYPU", "AIDTABELIFAKHEAD", "AIDTABELIFAKHEADZEW", "AFAKHEADZEW", "AIDFAKHEAD",
               "ANUMER", "ANUMER_STR", "ADATADOKUMENTU", "AIDOPERATORA", "AIDPRACOWNIKA", "ANETTO", "AVAT", "AUWAGI",
               "ADODATKOWE", "AIDKONFIMPORT", "AOPCJE", "ASUFIX", "AIDETAPU", "ADOKUMENTMOPIS", "ANUMERDOKZEWHANDL"}) {}

ImportAnswer WriteWarehouseHeader(const WarehouseHeaderProcedure& procedure, int system, const TOpcjeGImp& options,
                                  const TMagHead& record) {
  const ProcedureParams& p = procedure.Params();
  p[AIDSYSTEM].SetInteger(system);
  p[AIDTABELIKONTRAHENT].SetInteger(key_map::kContractor);
  p[AIDTABELIKONTRAHENTZEW].SetInteger(key_map::kContractor);
  p[AIDKONTRAHENTZEW].SetString(text::FirstChars(record.contractor_code, 100));
  p[AIDKONTRAHENTA].SetInteger(record.contractor_id);
  p[AIDTABELIDOKUMENTYMAG].SetInteger(key_map::kWarehouseDoc);
  p[AIDTABELIDOKUMENTYMAGZEW].SetInteger(key_map::kWarehouseDoc);
  p[AIDDOKUMENTYMAGZEW].SetString(text::FirstChars(record.document_key, 100));
  p[AIDKOREKTYZWEW].SetString(text::FirstChars(record.correction_key, 100));
  p[ANUMERDOKZEW].SetString(text::FirstChars(record.number_text, 50));
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  p[AIDMAGAZYN].SetInteger(record.warehouse_id);
  p[AIDMAGAZYN_DOCELOWY].SetInteger(record.target_warehouse_id);
  p[AIDTYPU].SetInteger(record.kind);
  p[AIDTABELIFAKHEAD].SetInteger(key_map::kInvoiceHeader);
  p[AIDTABELIFAKHEADZEW].SetInteger(key_map::kInvoiceHeader);
  p[AFAKHEADZEW].SetString(text::FirstChars(record.invoice_key, 100));
  p[AIDFAKHEAD].SetInteger(record.invoice_id);
  p[ANUMER].SetInteger(record.number);
  p[ANUMER_STR].SetString(text::FirstChars(record.number_text, 30));
  p[ADATADOKUMENTU].SetDateTime(record.date);
  p[AIDOPERATORA].SetInteger(record.operator_id);
  p[AIDPRACOWNIKA].SetInteger(record.employee_id);
  p[ANETTO].SetFloat(record.net);
  p[AVAT].SetFloat(record.vat);
  p[AUWAGI].SetString(record.notes);
  p[ADODATKOWE].SetString(record.extra);
  p[AIDKONFIMPORT].SetInteger(options.IdKonfImport);
  p[AOPCJE].SetInteger(0);
  p[ASUFIX].SetString(text::FirstChars(record.series, 10));
  p[AIDETAPU].SetInteger(record.stage_id);
  p[ADOKUMENTMOPIS].SetString(text::FirstChars(record.description, 250));
  p[ANUMERDOKZEWHANDL].SetString(text::FirstChars(record.trade_number_text, 30));
  p.Procedure().Execute();
  return {p[OAKCJA].AsInteger(), p[OIDDOKUMENTUMAG].AsInteger()};
}

}  // namespace zv
