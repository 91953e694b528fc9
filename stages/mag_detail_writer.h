#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/opcje.h"
#include "stages/procedure_params.h"
#include "stages/write_answer.h"

namespace zv {

// The values of one warehouse item for the CRM's procedure
// SP_IMPORTUJMAGDETAIL, each named after its parameter without the leading A;
// the configuration gives the rest. Texts are whole here: the writer cuts
// each to what its parameter takes.
struct TMagDetail {
  std::string IDDOKUMENTYMAGZEW;  // the item key, E_ID "_" E_LP
  std::int32_t IDDOKUMENTYMAG = -1;
  std::string NUMERDOKZEW;
  std::string FAKDETAILZEW;
  std::int32_t IDFAKDETAIL = -1;
  std::string MAGDETAILZEW;  // the item key, E_ID "_" E_LP
  std::string MAGDETAILKOREKTY;
  std::string IDTOWARUZEW;  // the product code
  std::int32_t LP = 0;
  std::int32_t IDTOWARU = -1;
  std::int32_t IDJM = -1;
  std::string JM;  // as read: the writer sends WarehouseUnitText of it
  double ILOSC = 0;
  double ILOSCWYDANO = 0;
  double ILOSCZAREZERWOWANO = 0;
  double CENANETTO = 0;
  double WARTOSCNETTO = 0;
  double WARTOSCRABAT = 0;
  double WARTOSCVAT = 0;
  std::string UWAGI;
  std::string DODATKOWE;
};

// SP_IMPORTUJMAGDETAIL of a component (the target module's IBSPMD), its
// parameters found once for every item the run writes through it.
class WarehouseItemProcedure {
 public:
  explicit WarehouseItemProcedure(fb::StoredProcedure& procedure);
  const ProcedureParams& Params() const { return params_; }

 private:
  ProcedureParams params_;
};

// One call of the procedure in the transaction of its component, which the
// caller has started: OAKCJA and OIDMAGDETAIL. Errors pass to the caller.
WriteAnswer WriteWarehouseItem(const WarehouseItemProcedure& procedure, std::int32_t system_id,
                               const TOpcjeGImp& options, const TMagDetail& record);

// The call of WriteWarehouseItem without sending it: its inputs set on the component,
// for a pack (PendingCalls); WarehouseItemAnswer reads the call's outputs.
void SetWarehouseItem(const WarehouseItemProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                      const TMagDetail& record);
WriteAnswer WarehouseItemAnswer(const WarehouseItemProcedure& procedure, const std::vector<fb::Value>& outputs);

}  // namespace zv
