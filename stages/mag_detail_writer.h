#pragma once

#include <string>

#include "shell/opcje.h"
#include "stages/import_answer.h"
#include "stages/procedure_params.h"

namespace zv {

// One warehouse item for SP_IMPORTUJMAGDETAIL: every input that does not come
// from the configuration. Texts are whole here; the writer cuts them to what
// each parameter takes.
struct TMagDetail {
  std::string item_key;              // AIDDOKUMENTYMAGZEW and AMAGDETAILZEW: E_ID "_" E_LP
  int document_id = -1;              // AIDDOKUMENTYMAG
  std::string document_number_text;  // ANUMERDOKZEW
  std::string invoice_item_key;      // AFAKDETAILZEW
  int invoice_item_id = -1;          // AIDFAKDETAIL
  std::string correction_item_key;   // AMAGDETAILKOREKTY
  std::string product_code;          // AIDTOWARUZEW
  int line = 0;                      // ALP
  int product_id = -1;               // AIDTOWARU
  int unit_id = -1;                  // AIDJM
  std::string unit;                  // AJM, as read: the writer shapes it (WarehouseUnitText)
  double quantity = 0;               // AILOSC
  double quantity_issued = 0;        // AILOSCWYDANO
  double quantity_reserved = 0;      // AILOSCZAREZERWOWANO
  double price = 0;                  // ACENANETTO
  double net = 0;                    // AWARTOSCNETTO
  double discount = 0;               // AWARTOSCRABAT
  double vat = 0;                    // AWARTOSCVAT
  std::string notes;                 // AUWAGI
  std::string extra;                 // ADODATKOWE
};

// SP_IMPORTUJMAGDETAIL on one procedure component, prepared and its
// parameters found once for all the items of a phase.
class WarehouseItemProcedure {
 public:
  explicit WarehouseItemProcedure(fb::StoredProcedure& procedure);
  const ProcedureParams& Params() const { return params_; }

 private:
  ProcedureParams params_;
};

// Sends one item: OAKCJA and OIDMAGDETAIL. The caller owns the unit of work;
// errors of the call pass on.
ImportAnswer WriteWarehouseItem(const WarehouseItemProcedure& procedure, int system, const TOpcjeGImp& options,
                                const TMagDetail& record);

}  // namespace zv
