#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stages/procedure_params.h"

namespace zv {

struct TOpcjeGImp;

// The values of one contact person for SP_IMPORTKONTAKTY: one field per input
// taken from the record, named after the input without its leading A, plus
// the numeric keys. The contact's correspondence address is its address.
// Default values are those ResetContact gives.
struct TKontakt {
  std::string IDKONTAKTZEW;
  std::int32_t IDKONTAKTZEWNR = -1;     // the numeric form of the contact's source key, -1 for none
  std::int32_t IDKONTRAHENTZEWNR = -1;  // the CRM id of the contact's contractor
  std::int32_t IDKONTRAHENT = -1;
  std::string KONTAKT;  // the name, also sent as the document number
  std::string STANOWISKO;
  std::string TELEFON1;
  std::string TELEFON2;
  std::string FAX;
  std::string TELEFONKOMORKOWY;
  std::uint8_t GLOWNY = 0;
  std::string DECYZYJNOSC;
  std::string EMAIL;
  std::string ADRES;
  std::string KODPOCZTOWY;
  std::string KIERUNEK;
  std::string MIASTO;
  std::string KRAJ;
  std::int32_t PLEC = -1;
  std::string WOJEWODZTWO;
  std::string ADRESDOM;
  std::string ADRESMIESZKANIE;
  std::string ADRESPOKOJ;
  std::string ADRESPOKOJKOR;
  std::string PESEL;
  std::string WWW;
  std::string NIP;
  std::string SKYPE;
};

// Empty texts, -1 for ids and keys, GLOWNY 0.
void ResetContact(TKontakt& record);

// SP_IMPORTKONTAKTY called through one stored-procedure component (the CRM
// module's IBSPKO): prepared, and the position of every parameter found,
// when this is made; each write then sets its parameters by position.
class ContactProcedure {
 public:
  explicit ContactProcedure(fb::StoredProcedure& component);
  const ProcedureParams& Params() const { return params_; }

 private:
  ProcedureParams params_;
};

// One call of the procedure for `record`, in the component's transaction:
// every input set, texts cut to the lengths the procedure takes, the
// configuration's update options passed. Returns the action code and puts
// the CRM id of the contact person into `id`. Database errors pass
// unchanged; `id` is then left as it was.
int WriteContact(const ContactProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                 const TKontakt& record, std::int32_t& id);

// The call of WriteContact without sending it: its inputs set on the
// component, for a pack (PendingCalls); ContactAnswer reads the call's
// outputs as WriteContact answers.
void SetContact(const ContactProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                const TKontakt& record);
int ContactAnswer(const ContactProcedure& procedure, const std::vector<fb::Value>& outputs, std::int32_t& id);

}  // namespace zv
