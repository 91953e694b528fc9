#pragma once

#include <string>
#include <vector>

#include "shell/opcje.h"
#include "stages/procedure_params.h"
#include "stages/write_answer.h"

namespace zv {

// One invoice item for SP_IMPORTUJFAKDETAIL: every input that does not come
// from the configuration. Texts are cut to their parameter's length by the writer.
struct TFakDetail {
  std::string AIDFAKTURYZEW;
  std::string ANUMERDOKZEW;
  std::string AIDTOWARUZEW;
  int AIDHEAD = -1;
  int ALP = 0;
  std::string ANAZWA;
  int AVAT = 0;
  std::string AVATNAZWA;
  std::string ASWW;
  double ACENANETTO = 0;
  double AWLASNANETTO = 0;
  double ARABATNETTO = 0;
  double AZAKUPNETTO = 0;
  int AIDETAPU = -1;
  int AIDGRUPY1 = -1;
  int AIDGRUPY2 = -1;
  int AIDGRUPY3 = -1;
  int AIDGRUPY4 = -1;
  int AIDGRUPY5 = -1;
  int AARC = 0;
  double AILOSC = 0;
  int AEXXID = -1;
  int ASYNC = 1;
  int AUSUNIETY = 0;
  std::string AJM;  // as read; the writer upper-cases it
  int AIDTOWARU = -1;
  std::string AOPIS;  // whole; its first 500 characters also go as AOPIS_STR
  int AIDMAGAZYNU = -1;
};

// The unit as the CRM gets it: ASCII letters upper-cased, at most 80 characters.
std::string SentUnit(const std::string& unit);

// The parameters of SP_IMPORTUJFAKDETAIL on `procedure`, found once per stage run.
ProcedureParams InvoiceItemParams(fb::StoredProcedure& procedure);

// Fills every input, executes the procedure once and answers OAKCJA and OID.
// No transaction handling of its own; errors pass to the caller.
WriteAnswer WriteInvoiceItem(const ProcedureParams& procedure, int system, const TOpcjeGImp& options,
                             const TFakDetail& record);

// The call of WriteInvoiceItem without sending it: its inputs set on the component,
// for a pack (PendingCalls); InvoiceItemAnswer reads the call's outputs.
void SetInvoiceItem(const ProcedureParams& procedure, int system, const TOpcjeGImp& options, const TFakDetail& record);
WriteAnswer InvoiceItemAnswer(const ProcedureParams& procedure, const std::vector<fb::Value>& outputs);

// The values an updated item was sent with, one "NAME: value" line each
// (every line ended by CR LF), for the detail line of the run log.
std::string DescribeInvoiceItem(const TFakDetail& record);

}  // namespace zv
