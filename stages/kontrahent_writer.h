#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "stages/procedure_params.h"

namespace zv {

struct TOpcjeGImp;

// The contractor values of one source row for SP_IMPORTUJKONTRAHENTA: one
// field per input taken from the record, named after the input without its
// leading A. Default values are those ResetContractor gives.
struct TKontrahent {
  std::string IDKONTRAHENTZEW;
  std::string NUMERDOKZEW;  // the document number, also sent as the short name
  std::string PELNANAZWA;
  std::string NIP;
  std::string REGON;
  TDateTime DATAWPISU = 0;
  std::string UWAGI;
  std::int32_t FIRMA = -1;
  std::string ADRES;
  std::string MIASTO;
  std::string KODPOCZTOWY;
  std::string ADRESDOM;
  std::string ADRESMIESZKANIE;
  std::string WOJEWODZTWO;
  std::string KRAJ;
  std::string ADRESKOR;
  std::string MIASTOKOR;
  std::string KODPOCZTOWYKOR;
  std::string ADRESDOMKOR;
  std::string ADRESMIESZKANIEKOR;
  std::string WOJEWODZTWOKOR;
  std::string KRAJKOR;
  std::string TYPKONTRAHENTA;
  std::string TELEFON1;
  std::string TELEFON2;
  std::string FAX;
  std::string EMAIL;
  std::string WWW;
  std::string SKYPE;
  std::string EXXLOGIN;
  std::int32_t GRUPACENOWA = 0;
  std::string KIERUNEK;
  std::string TELEFONKOMORKOWY;
  double LIMITWARTOSC = 0;
  std::int32_t IDFORMYPLATNOSCI = -1;
  std::int32_t TERMINPLATNOSCI = 0;
  std::int32_t FAKTKLUCZ = -1;
  std::string MANAGER;
  std::string STATUS;
  std::string ZRODLOKONTAKTU;
  std::string PODGRUPA;
  double RABATPROC = 0;
};

// Empty texts, -1 for ids, 0 for amounts and numbers.
void ResetContractor(TKontrahent& record);

// SP_IMPORTUJKONTRAHENTA called through one stored-procedure component (the
// CRM module's IBSPKH): prepared, and the position of every parameter found,
// when this is made; each write then sets its parameters by position.
class ContractorProcedure {
 public:
  explicit ContractorProcedure(fb::StoredProcedure& component);
  const ProcedureParams& Params() const { return params_; }

 private:
  ProcedureParams params_;
};

// One call of the procedure for `record`, in the component's transaction:
// every input set, texts cut to the lengths the procedure takes, apostrophes
// left out of the NIP, the configuration's matching and update options
// passed. Returns the action code and puts the CRM contractor id into `id`.
// Database errors pass unchanged; `id` is then left as it was.
int WriteContractor(const ContractorProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                    const TKontrahent& record, std::int32_t& id);

// The call of WriteContractor without sending it: its inputs set on the
// component, for a pack (PendingCalls); ContractorAnswer reads the call's
// outputs as WriteContractor answers.
void SetContractor(const ContractorProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                   const TKontrahent& record);
int ContractorAnswer(const ContractorProcedure& procedure, const std::vector<fb::Value>& outputs, std::int32_t& id);

}  // namespace zv
