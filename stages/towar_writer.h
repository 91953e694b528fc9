#pragma once

#include <cstdint>
#include <string>

#include "shell/opcje.h"
#include "stages/procedure_params.h"

namespace zv {

// The values of one product for the CRM's goods procedure SP_IMPORTUJTOWAR,
// each named after its parameter without the leading A. The defaults are what
// a product gets where the source has nothing to say.
struct TTowar {
  std::string IDTOWARZEW;   // the source key, exactly as read
  std::string NUMERDOKZEW;  // the code; sent cut, trimmed and upper-cased
  std::string KOD;
  std::string SKROTNAZWY;  // the catalogue index; sent cut and upper-cased
  std::string NAZWA;
  std::int32_t ILOSCDNI = 0;
  std::int32_t HANDLOWY = 0;
  std::int32_t PROMOCYJNY = 0;
  double CENA0 = 0;  // net price
  double CENA1 = 0;
  double CENA2 = 0;
  double CENA3 = 0;
  double CENA4 = 0;
  std::int32_t SERWISOWY = 0;
  std::int32_t ARC = 0;
  std::string SWW;
  double ILOSC = 0;
  std::string KODTOWARU;
  std::int32_t PRODUKCYJNY = 0;
  double MASA = 0;
  double DLUGOSC = 0;
  double SZEROKOSC = 0;
  double WYSOKOSC = 0;
  std::int32_t IDFORMULY = -1;
  double WSPOLCZYNNIK = 0;
  std::int32_t IDFORMULYGWAR = -1;
  double CENAZAKUPU = 0;
  std::int32_t PRODUKT = 0;
  std::int32_t IDGWARANCJI = 0;
  std::string GRUPATOWAROWA;
  std::string PODGRUPA;
  std::string VAT;
  std::string JM;
  double STANMIN = 0;
  std::string MODYFIKATOR;
  double MAXRABATPROC = 0;
  std::int32_t IDRODZAJ = -1;
};

// The record before a row fills it: every value at its default, and the five
// product flags from OPCJEIMPORTU bits 15 to 19.
void ResetGoods(TTowar& towar, const TOpcjeGImp& options);

struct GoodsWritten {
  std::int32_t action = 0;  // OAKCJA as answered; its low 8 bits are the action
  std::int32_t id = -1;     // OIDTOWAR
};

// SP_IMPORTUJTOWAR of a component (the target module's IBSPTW), its
// parameters found once for every product the run writes through it.
class GoodsProcedure {
 public:
  explicit GoodsProcedure(fb::StoredProcedure& procedure);

 private:
  friend GoodsWritten WriteGoods(const GoodsProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                                 const TTowar& towar);
  ProcedureParams params_;
};

// One call of the procedure in the transaction of its component (the CRM's
// main transaction, which the caller has started) with `towar` and the run's
// options; texts are cut to the parameters' lengths in characters. Errors
// pass to the caller.
GoodsWritten WriteGoods(const GoodsProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                        const TTowar& towar);

}  // namespace zv
