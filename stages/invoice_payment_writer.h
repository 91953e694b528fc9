#pragma once

#include <string>
#include <vector>

#include "platform/datetime.h"
#include "shell/opcje.h"
#include "stages/procedure_params.h"
#include "stages/write_answer.h"

namespace zv {

// One payment of an invoice for SP_IMPORTUJFAKWPLATY: every input that does
// not come from the configuration. Texts are cut to their parameter's length by the writer.
struct TFakWplaty {
  std::string AIDFAKTURYZEW;
  int AIDTABELIFAKTURYWPLATYZEW = 0;
  std::string AIDFAKTURYWPLATYZEW;
  std::string ANUMERDOKZEW;
  int AIDHEAD = -1;
  TDateTime ADATADOKUMENTU = 0;
  int AEXXID = -1;
  double AKWOTA = 0;
  int AFORMA = 0;
  int ANUMER = 0;
  std::string ASUFIX;
  std::string AOPIS;
  int ASYNC = 1;
  TDateTime ADATAWPISU = 0;
  int AUSUNIETY = 0;
  int AARC = 0;
  int AIDTYPU = 0;
  TDateTime ADATAWPLATY = 0;
  std::string AOPERATOR;
  std::string ANUMER_STR;
  std::string ANUMERDOKFAKTURYZEW;
  double AWPLATA = 0;
  int AAKTUALIZUJWPLATE = 0;
  int AOPCJE = 0;
};

// The defaults above, with every date `now`.
void ResetPayment(TFakWplaty& record, TDateTime now = Now());

// The parameters of SP_IMPORTUJFAKWPLATY on `procedure`, found once per stage run.
ProcedureParams PaymentParams(fb::StoredProcedure& procedure);

// Fills every input, executes the procedure once and answers OAKCJA and OID.
// No transaction handling of its own; errors pass to the caller.
WriteAnswer WritePayment(const ProcedureParams& procedure, int system, const TOpcjeGImp& options,
                         const TFakWplaty& record);

// The call of WritePayment without sending it: its inputs set on the component,
// for a pack (PendingCalls); PaymentAnswer reads the call's outputs.
void SetPayment(const ProcedureParams& procedure, int system, const TOpcjeGImp& options, const TFakWplaty& record);
WriteAnswer PaymentAnswer(const ProcedureParams& procedure, const std::vector<fb::Value>& outputs);

}  // namespace zv
