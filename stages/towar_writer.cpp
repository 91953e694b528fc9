/*
 * Writes one product through the CRM goods procedure. GoodsProcedure resolves the parameter names
 * once into a ProcedureParams, listed in the same order as the Slot enum. WriteGoods then sets
 * every input slot from a TTowar and the run options, executes the procedure, and reads back the
 * action and the product id. ResetGoods clears the record before each row and takes the five
 * product flags from the import options. The Slot enum and the name list must stay in step,
 * because a slot is a position in that list.
 */
#include "stages/towar_writer.h"

#include <cstddef>

#include "platform/text.h"
#include "stages/key_map.h"

namespace zv {
namespace {

// The procedure's parameters in the order the list below names them.
enum Slot : std::size_t {
  // clang-format off
  OIDTOWAR, OAKCJA, AIDSYSTEM, AIDODDZIALU, AIDTABELITOWARY, AIDTABELITOWARYZEW, AIDTOWARZEW, ANUMERDOKZEW,
  AWERSJAZRODLA, AKOD, ASKROTNAZWY, ANAZWA, AIDOPERATORA, AILOSCDNI, AUSUNIETY, AHANDLOWY, APROMOCYJNY, ACENA0,
  ACENA1, ACENA2, ACENA3, ACENA4, ASERWISOWY, AARC, AEDIT, ASWW, AILOSC, AKODTOWARU, APRODUKCYJNY, AMASA,
  ADLUGOSC, ASZEROKOSC, AWYSOKOSC, ASYNC, AEXXID, AIDFORMULY, AWSPOLCZYNNIK, AIDFORMULYGWAR, ACENAZAKUPU,
  APRODUKT, AIDGWARANCJI, AGRUPATOWAROWA, APODGRUPA, AVAT, AJM, AOPCJE_TOWARYWSZYSTKIEDANE, AOPCJE_AKTUALIZACJI,
  ASTANMIN, ADODATKOWEOPCJE, AMODYFIKATOR, AMAXRABATPROC, AIDRODZAJ,
  // clang-format on
};

// The procedure takes integers, so OptionBit's answer is turned into 1 or 0.
std::int32_t Flag(std::int32_t word, int bit) { return OptionBit(word, bit) ? 1 : 0; }

}  // namespace

void ResetGoods(TTowar& towar, const TOpcjeGImp& options) {
  // The whole record is replaced first, so that no value from the previous product carries over
  // into this one.
  towar = TTowar{};
  towar.HANDLOWY = Flag(options.OpcjeImportu, 15);
  towar.PROMOCYJNY = Flag(options.OpcjeImportu, 16);
  towar.SERWISOWY = Flag(options.OpcjeImportu, 17);
  towar.PRODUKCYJNY = Flag(options.OpcjeImportu, 18);
  towar.PRODUKT = Flag(options.OpcjeImportu, 19);
}

GoodsProcedure::GoodsProcedure(fb::StoredProcedure& procedure)
    // clang-format off
    : params_(procedure,
              {"OIDTOWAR", "OAKCJA", "AIDSYSTEM", "AIDODDZIALU", "AIDTABELITOWARY", "AIDTABELITOWARYZEW",
               "AIDTOWARZEW", "ANUMERDOKZEW", "AWERSJAZRODLA", "AKOD", "ASKROTNAZWY", "ANAZWA", "AIDOPERATORA",
               "AILOSCDNI", "AUSUNIETY", "AHANDLOWY", "APROMOCYJNY", "ACENA0", "ACENA1", "ACENA2", "ACENA3", "ACENA4",
               "ASERWISOWY", "AARC", "AEDIT", "ASWW", "AILOSC", "AKODTOWARU", "APRODUKCYJNY", "AMASA", "ADLUGOSC",
               "ASZEROKOSC", "AWYSOKOSC", "ASYNC", "AEXXID", "AIDFORMULY", "AWSPOLCZYNNIK", "AIDFORMULYGWAR",
               "ACENAZAKUPU", "APRODUKT", "AIDGWARANCJI", "AGRUPATOWAROWA", "APODGRUPA", "AVAT", "AJM",
               "AOPCJE_TOWARYWSZYSTKIEDANE", "AOPCJE_AKTUALIZACJI", "ASTANMIN", "ADODATKOWEOPCJE", "AMODYFIKATOR",
               "AMAXRABATPROC", "AIDRODZAJ"}) {}
// clang-format on

GoodsWritten WriteGoods(const GoodsProcedure& procedure, std::int32_t system_id, const TOpcjeGImp& options,
                        const TTowar& towar) {
  const ProcedureParams& p = procedure.params_;
  using text::FirstChars;
  p[AIDSYSTEM].SetInteger(system_id);
  p[AIDODDZIALU].SetInteger(options.IdOddzialu);
  // Both the CRM table and the external table are sent as the product table id.
  p[AIDTABELITOWARY].SetInteger(key_map::kProduct);
  p[AIDTABELITOWARYZEW].SetInteger(key_map::kProduct);
  // SetText cuts the text to the parameter's length in characters, here 100.
  p.SetText(AIDTOWARZEW, towar.IDTOWARZEW, 100);
  // The text is cut to 50 first, then trimmed, then upper-cased, so trailing spaces inside the
  // first 50 characters are dropped and the result can be shorter than 50.
  p[ANUMERDOKZEW].SetString(text::UpperCase(text::Trim(FirstChars(towar.NUMERDOKZEW, 50))));
  p[AWERSJAZRODLA].SetInteger(options.WersjaZrodla);
  p.SetText(AKOD, towar.KOD, 50);
  p[ASKROTNAZWY].SetString(text::UpperCase(FirstChars(towar.SKROTNAZWY, 30)));
  p.SetText(ANAZWA, towar.NAZWA, 250);
  p[AIDOPERATORA].SetInteger(options.IdOperatora);
  p[AILOSCDNI].SetInteger(towar.ILOSCDNI);
  // Constants sent with every product: not deleted, AEDIT 0, ASYNC 1 and AEXXID -1, whatever the
  // record holds.
  p[AUSUNIETY].SetInteger(0);
  p[AHANDLOWY].SetInteger(towar.HANDLOWY);
  p[APROMOCYJNY].SetInteger(towar.PROMOCYJNY);
  p[ACENA0].SetFloat(towar.CENA0);
  p[ACENA1].SetFloat(towar.CENA1);
  p[ACENA2].SetFloat(towar.CENA2);
  p[ACENA3].SetFloat(towar.CENA3);
  p[ACENA4].SetFloat(towar.CENA4);
  p[ASERWISOWY].SetInteger(towar.SERWISOWY);
  p[AARC].SetInteger(towar.ARC);
  p[AEDIT].SetInteger(0);
  p.SetText(ASWW, towar.SWW, 50);
  p[AILOSC].SetFloat(towar.ILOSC);
  p.SetText(AKODTOWARU, towar.KODTOWARU, 50);
  p[APRODUKCYJNY].SetInteger(towar.PRODUKCYJNY);
  p[AMASA].SetFloat(towar.MASA);
  p[ADLUGOSC].SetFloat(towar.DLUGOSC);
  p[ASZEROKOSC].SetFloat(towar.SZEROKOSC);
  p[AWYSOKOSC].SetFloat(towar.WYSOKOSC);
  p[ASYNC].SetInteger(1);
  p[AEXXID].SetInteger(-1);
  p[AIDFORMULY].SetInteger(towar.IDFORMULY);
  p[AWSPOLCZYNNIK].SetFloat(towar.WSPOLCZYNNIK);
  p[AIDFORMULYGWAR].SetInteger(towar.IDFORMULYGWAR);
  p[ACENAZAKUPU].SetFloat(towar.CENAZAKUPU);
  p[APRODUKT].SetInteger(towar.PRODUKT);
  p[AIDGWARANCJI].SetInteger(towar.IDGWARANCJI);
  p.SetText(AGRUPATOWAROWA, towar.GRUPATOWAROWA, 80);
  p.SetText(APODGRUPA, towar.PODGRUPA, 80);
  p.SetText(AVAT, towar.VAT, 80);
  p.SetText(AJM, towar.JM, 80);
  // The boolean option is sent as 1 or 0.
  p[AOPCJE_TOWARYWSZYSTKIEDANE].SetInteger(options.OPCJE_TOWARYWSZYSTKIEDANE ? 1 : 0);
  p[AOPCJE_AKTUALIZACJI].SetInteger(options.OpcjeAktualizacji);
  p[ASTANMIN].SetFloat(towar.STANMIN);
  // Sent as a floating-point value; the server converts it to the integer parameter.
  p[ADODATKOWEOPCJE].SetFloat(options.DodatkoweOpcje);
  // MODYFIKATOR is the only text sent without a length cut.
  p[AMODYFIKATOR].SetString(towar.MODYFIKATOR);
  p[AMAXRABATPROC].SetFloat(towar.MAXRABATPROC);
  p[AIDRODZAJ].SetInteger(towar.IDRODZAJ);
  p.Procedure().Execute();
  // OAKCJA and OIDTOWAR are never set above. They are read only after Execute, as the procedure's
  // answer.
  return {p[OAKCJA].AsInteger(), p[OIDTOWAR].AsInteger()};
}

}  // namespace zv
