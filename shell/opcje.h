#pragma once

#include <cstdint>
#include <string>

#include "platform/datetime.h"

namespace zv {

// The configuration of one import run, read from a KONFIMPORT row, with the
// option words decoded into flags. The control window keeps one; the import
// thread gets a read-only copy that every stage and writer reads.
struct TOpcjeGImp {
  std::int32_t IdSesji = 0;
  std::int32_t IdBlokady = 0;
  std::int32_t IdKonfImport = 0;
  std::string Serwer;
  bool SciezkaPodana = false;
  std::string Login;
  std::string Haslo;
  std::int32_t WersjaZrodla = 0;
  std::string Firma;
  bool LogSzczegolowy = false;
  std::string Katalog1;
  std::string Katalog2;
  TDateTime CzasStartu = 0;
  TDateTime DataOstatniego = 0;
  TDateTime CzasOdczytu = 0;
  TDateTime DataNastepnego = 0;
  TDateTime InterwalAutoImp = 0;
  std::int32_t OpcjeAktualizacji = 0;
  std::int32_t OpcjeImportu = 0;
  bool ImportBit0 = false;
  bool ImportTowarow = false;
  bool ImportKontrahentow = false;
  bool ImportKontaktow = false;
  bool ImportDokHandlowych = false;
  bool ImportDokMagazynowych = false;
  bool ImportBit22 = false;
  bool ImportBit24 = false;
  bool ArchiwizujTowary = false;
  bool OPCJE_FAKTURYOPERATORNAZWA = false;
  bool OPCCENAZAKUPU = false;
  bool OPCJE_KONTRAHENCIWSZYSTKIEDANE = false;
  bool OPCJE_KONTRAHENCIDANETELEADR = false;
  bool OPCJE_KONTRAHENCILIMITKREDYTU = false;
  bool OPCJE_KONTRAHENCIMANAGER = false;
  bool OPCJE_KONTRAHENCINIPREGON = false;
  bool OPCJE_KONTAKTYWSZYSTKIEDANE = false;
  bool OPCJE_KONTAKTYDANETELEADR = false;
  bool OPCJE_KONTAKTYSTANOWISKO = false;
  bool OPCJE_KONTAKTYNIPPESEL = false;
  bool OPCJE_TOWARYWSZYSTKIEDANE = false;
  std::string NazwaSkrotKon;
  std::int32_t IdOddzialu = 0;
  std::int32_t IdOperatora = 0;
  std::int32_t OkresAnalizy = 0;
  std::int32_t OPCJE_SZUKACNIPSKROT = 0;
  std::int32_t OPCJE_SZUKACNIP = 0;
  std::int32_t OPCJE_SZUKACSKROT = 0;
  std::int32_t OPCJE_SZUKACNAZWA = 0;
  std::int32_t OPCJE_SZUKACFAKTKLUCZ = 0;
  std::int32_t OPCJE_NIEDODAJNOWEGO = 0;
  std::string MagazynDef;
  std::string MagazynWzorzec;
  std::int32_t DodatkoweOpcje = 0;
};

// Bit n of a 32-bit option word; bit 0 is the least significant.
constexpr bool OptionBit(std::int32_t word, int n) { return (static_cast<std::uint32_t>(word) & (1u << n)) != 0; }

}  // namespace zv
