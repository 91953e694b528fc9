#pragma once

#include <string>
#include <vector>

#include "platform/datetime.h"
#include "shell/opcje.h"
#include "stages/procedure_params.h"
#include "stages/write_answer.h"

namespace zv {

// One invoice header for SP_IMPORTUJFAKHEAD: every input that does not come
// from the configuration. Texts are cut to their parameter's length by the writer.
struct TFakHead {
  int AIDTABELIKONTRAHENTZEW = 25;
  std::string AIDKONTRAHENTZEW;
  int AIDKONTRAHENTA = -1;
  std::string AIDFAKTURYZEW;
  std::string ANUMERDOKZEW;
  std::string AIDFAKTURYKORZEW;
  int AIDRODZAJ = 0;
  std::string ASPRZEDAWCA;
  std::string AIDODBIORCYZEW;
  int AIDODBIORCY = -1;
  std::string AODBIORCA;
  int AIDTYPU = 0;
  int ANUMER = 0;
  int AIDSUFIX = -1;
  int AIDETAPU = -1;
  int AIDPLATNOSCI = -1;
  int AANULOWANY = 0;
  std::string ASUFIX;
  std::string ANAZWA;
  std::string ANIP;
  std::string AKOD;
  std::string ANUMER_STR;
  std::string APODULICA;
  std::string APODNRDOMU;
  std::string APODNRLOKALU;
  std::string AADRES;
  std::string AMIASTO;
  std::string APANSTWO;
  std::string APLATNOSC;
  std::string ADOKUMENT;
  double ANETTO = 0;
  double AVAT = 0;
  double AWPLATA = 0;
  double AZAOKRAGL = 0;
  TDateTime ADATADOKUMENTU = 0;
  TDateTime ADATASPRZEDAZY = 0;
  TDateTime ATERMINZAPLATY = 0;
  TDateTime ADATAWPISU = 0;
  double ARABATNETTO = 0;
  double ARABATVAT = 0;
  std::string ARABATOPIS;
  int AEXXID = -1;
  std::string AEXXLOGIN;
  int ASTATUS = -1;
  int ASYNC = 1;
  std::string AFAKTURAOPIS;
  std::string AODBIORCANAZWA;
  std::string AODBIORCAADRES;
  std::string AODBIORCAKOD;
  std::string AODBIORCAMIASTO;
  double AWARTOPAKWYD = 0;
  double AWARTOPAKZWR = 0;
  int AIDMAGAZYNU = -1;
  int AIDFAKTURYKOR = -1;
  std::string ANUMERSTRKOR;
};

// The defaults above, with every date `now`.
void ResetInvoiceHeader(TFakHead& record, TDateTime now = Now());

// The parameters of SP_IMPORTUJFAKHEAD on `procedure`, found once per stage run.
ProcedureParams InvoiceHeaderParams(fb::StoredProcedure& procedure);

// Fills every input from the system id, the configuration and the record,
// executes the procedure once and answers OAKCJA and OID. No transaction
// handling of its own; errors pass to the caller.
WriteAnswer WriteInvoiceHeader(const ProcedureParams& procedure, int system, const TOpcjeGImp& options,
                               const TFakHead& record);

// The call of WriteInvoiceHeader without sending it: its inputs set on the
// component, for a pack (PendingCalls); InvoiceHeaderAnswer reads its outputs.
void SetInvoiceHeader(const ProcedureParams& procedure, int system, const TOpcjeGImp& options, const TFakHead& record);
WriteAnswer InvoiceHeaderAnswer(const ProcedureParams& procedure, const std::vector<fb::Value>& outputs);

}  // namespace zv
