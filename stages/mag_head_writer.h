#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "shell/opcje.h"
#include "stages/procedure_params.h"
#include "stages/write_answer.h"

namespace zv {

// The values of one warehouse document header for the CRM's procedure
// SP_IMPORTUJMAGHEAD, each named after its parameter without the leading A;
// the configuration gives the rest. Texts are whole here: the writer cuts
// each to what its parameter takes.
struct TMagHead {
  std::string IDKONTRAHENTZEW;  // the contractor's code when its CRM id is not known
  std::int32_t IDKONTRAHENTA = -1;
  std::string IDDOKUMENTYMAGZEW;  // the source document's id
  std::string IDKOREKTYZWEW;
  std::string NUMERDOKZEW;  // the document number text
  std::int32_t IDMAGAZYN = -1;
  std::int32_t IDMAGAZYN_DOCELOWY = -1;
  std::int32_t IDTYPU = -1;  // the CRM's document kind
  std::string FAKHEADZEW;
  std::int32_t IDFAKHEAD = -1;
  std::int32_t NUMER = -1;
  std::string NUMER_STR;  // the document number text
  TDateTime DATADOKUMENTU = 0;
  std::int32_t IDOPERATORA = -1;
  std::int32_t IDPRACOWNIKA = -1;
  double NETTO = 0;
  double VAT = 0;
  std::string UWAGI;
  std::string DODATKOWE;
  std::string SUFIX;  // the series
  std::int32_t IDETAPU = -1;
  std::string DOKUMENTMOPIS;
  std::string NUMERDOKZEWHANDL;
};

// Every value to its default; the document date to now.
void ResetWarehouseHeader(TMagHead& record);

// SP_IMPORTUJMAGHEAD of a component (the target module's IBSPMH), its
// parameters found once for every document the run writes through it.
class WarehouseHeaderProcedure {
 public:
  explicit WarehouseHeaderProcedure(fb::StoredProcedure& procedure);
  const ProcedureParams& Params() const { return params_; }

 private:
  ProcedureParams params_;
};

// One call of the procedure in the transaction of its component, which the
// caller has started: OAKCJA and OIDDOKUMENTUMAG. Errors pass to the caller.
WriteAnswer WriteWarehouseHeader(const WarehouseHeaderProcedure& procedure, std::int32_t system_id,
                                 const TOpcjeGImp& options, const TMagHead& record);

// The call of WriteWarehouseHeader without sending it: its inputs set on the component,
// for a pack (PendingCalls); WarehouseHeaderAnswer reads the call's outputs.
void SetWarehouseHeader(const WarehouseHeaderProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                        const TMagHead& record);
WriteAnswer WarehouseHeaderAnswer(const WarehouseHeaderProcedure& procedure, const std::vector<fb::Value>& outputs);

}  // namespace zv
