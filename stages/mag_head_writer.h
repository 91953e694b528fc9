#pragma once

#include <string>

#include "platform/datetime.h"
#include "shell/opcje.h"
#include "stages/import_answer.h"
#include "stages/procedure_params.h"

namespace zv {

// One warehouse document header for SP_IMPORTUJMAGHEAD: every input that does
// not come from the configuration. Texts are whole here; the writer cuts them
// to what each parameter takes.
struct TMagHead {
  std::string contractor_code;    // AIDKONTRAHENTZEW, when the contractor is not known by its id
  int contractor_id = -1;         // AIDKONTRAHENTA
  std::string document_key;       // AIDDOKUMENTYMAGZEW: the source document's id
  std::string correction_key;     // AIDKOREKTYZWEW
  std::string number_text;        // ANUMERDOKZEW and ANUMER_STR
  int warehouse_id = -1;          // AIDMAGAZYN
  int target_warehouse_id = -1;   // AIDMAGAZYN_DOCELOWY
  int kind = -1;                  // AIDTYPU
  std::string invoice_key;        // AFAKHEADZEW
  int invoice_id = -1;            // AIDFAKHEAD
  int number = -1;                // ANUMER
  TDateTime date = 0;             // ADATADOKUMENTU
  int operator_id = -1;           // AIDOPERATORA
  int employee_id = -1;           // AIDPRACOWNIKA
  double net = 0;                 // ANETTO
  double vat = 0;                 // AVAT
  std::string notes;              // AUWAGI
  std::string extra;              // ADODATKOWE
  std::string series;             // ASUFIX
  int stage_id = -1;              // AIDETAPU
  std::string description;        // ADOKUMENTMOPIS
  std::string trade_number_text;  // ANUMERDOKZEWHANDL
};

// Every field to its default; the document date to now.
void ResetWarehouseHeader(TMagHead& record);

// SP_IMPORTUJMAGHEAD on one procedure component, prepared and its parameters
// found once for all the documents of a phase.
class WarehouseHeaderProcedure {
 public:
  explicit WarehouseHeaderProcedure(fb::StoredProcedure& procedure);
  const ProcedureParams& Params() const { return params_; }

 private:
  ProcedureParams params_;
};

// Sends one header: OAKCJA and OIDDOKUMENTUMAG. The caller owns the unit of
// work; errors of the call pass on.
ImportAnswer WriteWarehouseHeader(const WarehouseHeaderProcedure& procedure, int system, const TOpcjeGImp& options,
                                  const TMagHead& record);

}  // namespace zv
