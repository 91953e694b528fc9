// The contractor and contact writers against a CRM database: what every input
// of the procedure receives (a stand-in procedure with the same parameters
// records it), and what the CRM's own procedures keep of one write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/datetime.h"
#include "platform/text.h"
#include "shell/opcje.h"
#include "stages/kontakt_writer.h"
#include "stages/kontrahent_writer.h"
#include "target/target_error.h"
#include "target/transaction_helpers.h"
#include "tests/stages/spied_procedure.h"

namespace zv {
namespace {

using test::CrmTarget;
using test::Received;
using test::SpiedProcedure;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The system id that every write passes; it arrives as AIDSYSTEM "INTEGER 7" and comes back as
// IDSYSTEMOUT in the key-map row.
constexpr int kSystem = 7;

// A timestamp with a nonzero millisecond part, so the tests show that milliseconds survive both
// the TIMESTAMP input and the stored DATAWPISU column.
const TDateTime kEntered = EncodeDateTime({2024, 3, 15, 12, 34, 56, 789});

// Every field of the record set, each to a value no other field has.
TKontrahent FullContractor() {
  TKontrahent k;
  k.IDKONTRAHENTZEW = "ŻABKA-01";
  // NUMERDOKZEW differs from IDKONTRAHENTZEW, so the expected ASKROTNAZWY of "ŻABKA-NR" shows that
  // the short name is taken from the document number and not from the key.
  k.NUMERDOKZEW = "ŻABKA-NR";
  k.PELNANAZWA = "Żabka Polska sp. z o.o.";
  // The apostrophe is there to be dropped: the expected ANIP is "123-45".
  k.NIP = "12'3-45";
  k.REGON = "123456789";
  k.DATAWPISU = kEntered;
  // Non-ASCII text goes as BLOB SUB_TYPE 1 and is read back unchanged from UWAGI.
  k.UWAGI = "Uwagi: źdźbło";
  k.FIRMA = 11;
  k.ADRES = "Długa";
  k.MIASTO = "Łódź";
  k.KODPOCZTOWY = "90-001";
  k.ADRESDOM = "5a";
  k.ADRESMIESZKANIE = "3";
  k.WOJEWODZTWO = "łódzkie";
  k.KRAJ = "Polska";
  k.ADRESKOR = "Krótka";
  k.MIASTOKOR = "Kraków";
  k.KODPOCZTOWYKOR = "30-001";
  k.ADRESDOMKOR = "7";
  k.ADRESMIESZKANIEKOR = "8";
  k.WOJEWODZTWOKOR = "małopolskie";
  // KRAJKOR differs from KRAJ, so a swap between the address and the correspondence fields would
  // show up in the expected inputs.
  k.KRAJKOR = "Polonia";
  k.TYPKONTRAHENTA = "ODBIORCA";
  k.TELEFON1 = "42 111 22 33";
  k.TELEFON2 = "42 444 55 66";
  k.FAX = "42 777 88 99";
  k.EMAIL = "biuro@zabka.pl";
  k.WWW = "www.zabka.pl";
  k.SKYPE = "zabka.skype";
  k.EXXLOGIN = "zabka";
  k.GRUPACENOWA = 2;
  k.KIERUNEK = "42";
  k.TELEFONKOMORKOWY = "600 100 200";
  k.LIMITWARTOSC = 12345.67;
  k.IDFORMYPLATNOSCI = 3;
  k.TERMINPLATNOSCI = 14;
  // Minus one means no invoice key. With it, AOPCJE_SZUKACFAKTKLUCZ is sent as 0 even though
  // Options() sets that search to 1.
  k.FAKTKLUCZ = -1;
  k.MANAGER = "Jan Kierownik";
  k.STATUS = "AKTYWNY";
  k.ZRODLOKONTAKTU = "TARGI";
  k.PODGRUPA = "HURT";
  k.RABATPROC = 2.5;
  return k;
}

// The run's configuration: each number different, the flags alternating.
TOpcjeGImp Options() {
  TOpcjeGImp o;
  o.WersjaZrodla = 3;
  o.IdOperatora = 5;
  o.IdOddzialu = 9;
  // 0x1C05 is 7173 in decimal (4096 + 3072 + 5), the value AOPCJE_AKTUALIZACJI is expected to
  // carry unchanged.
  o.OpcjeAktualizacji = 0x1C05;
  o.OPCJE_KONTRAHENCIWSZYSTKIEDANE = true;
  o.OPCJE_KONTRAHENCIDANETELEADR = false;
  o.OPCJE_KONTRAHENCILIMITKREDYTU = true;
  o.OPCJE_KONTRAHENCIMANAGER = false;
  o.OPCJE_KONTRAHENCINIPREGON = true;
  // Search options alternate 1 and 0, so a swap between two neighbouring inputs changes the
  // recorded values.
  o.OPCJE_SZUKACNIPSKROT = 1;
  o.OPCJE_SZUKACNIP = 0;
  o.OPCJE_SZUKACSKROT = 1;
  o.OPCJE_SZUKACNAZWA = 0;
  o.OPCJE_SZUKACFAKTKLUCZ = 1;
  o.OPCJE_NIEDODAJNOWEGO = 1;
  // The contact flags alternate too. Only the contact writer sends them, as SMALLINT 1 or 0.
  o.OPCJE_KONTAKTYWSZYSTKIEDANE = true;
  o.OPCJE_KONTAKTYDANETELEADR = false;
  o.OPCJE_KONTAKTYSTANOWISKO = true;
  o.OPCJE_KONTAKTYNIPPESEL = false;
  return o;
}

// Each Write is its own committed unit of work in the CRM's main transaction. The second write in
// WritesAContractorTheCrmKeeps therefore runs after the first is committed.
class ContractorWriter : public testing::Test {
 protected:
  // One write in the main transaction, committed; its action code.
  int Write(const TKontrahent& record, const TOpcjeGImp& options, std::int32_t& id) {
    // A new procedure object per call, bound to the CRM's IBSPKH.
    ContractorProcedure procedure(crm_.Crm().IBSPKH());
    StartTrans(crm_.Crm().Transaction(), "test");
    // The action code comes back as the result, and the CRM id comes back through `id`.
    const int action = WriteContractor(procedure, kSystem, options, record, id);
    CommitTrans(crm_.Crm().Transaction(), "test");
    return action;
  }

  // The CRM database that every test writes to, shared by both fixtures.
  CrmTarget crm_;
};

TEST_F(ContractorWriter, SendsEveryInputWithItsValueAndType) {
  // The spy takes the name of SP_IMPORTUJKONTRAHENTA and records each input as "TYPE value".
  // Answer fixes what the outputs return.
  SpiedProcedure spy(crm_, "SP_IMPORTUJKONTRAHENTA");
  spy.Answer("OIDKONTRAHENTA", 4321);
  // OAKCJA becomes Write's result and OIDKONTRAHENTA becomes `id`. OSPOSZNAL is answered but
  // nothing here reads it back.
  spy.Answer("OAKCJA", 300);
  spy.Answer("OSPOSZNAL", 2);
  std::int32_t id = 0;
  EXPECT_EQ(Write(FullContractor(), Options(), id), 300);
  EXPECT_EQ(id, 4321);
  // Several inputs have no field in the record and take fixed values: AIDTABELI* 25, AIDCENTRALI
  // and the other id inputs -1, ANRDEALERSKI empty, AODSETKIPROCENT 0, AUSUNIETY 0 and
  // AOPCJE_KONTRAHENCIODDZIALY 0.
  const Received expected = {
      {"AIDSYSTEM", "INTEGER 7"},
      {"AIDKONTRAHENTZEW", "VARCHAR(100) ŻABKA-01"},
      {"AIDTABELIKONTRAHENT", "INTEGER 25"},
      {"AIDTABELIKONTRAHENTZEW", "INTEGER 25"},
      {"ANUMERDOKZEW", "VARCHAR(50) ŻABKA-NR"},
      {"AWERSJAZRODLA", "INTEGER 3"},
      {"AIDOPERATORA", "INTEGER 5"},
      {"ASKROTNAZWY", "VARCHAR(30) ŻABKA-NR"},
      {"APELNANAZWA", "VARCHAR(250) Żabka Polska sp. z o.o."},
      {"ANIP", "VARCHAR(20) 123-45"},
      {"AREGON", "VARCHAR(13) 123456789"},
      {"ADATAWPISU", "TIMESTAMP 2024-03-15 12:34:56.789"},
      {"AUWAGI", "BLOB SUB_TYPE 1 Uwagi: źdźbło"},
      {"AFIRMA", "INTEGER 11"},
      {"AIDCENTRALI", "INTEGER -1"},
      {"AIDODDZIALU", "INTEGER 9"},
      {"AADRES", "VARCHAR(250) Długa"},
      {"AMIASTO", "VARCHAR(80) Łódź"},
      {"AKODPOCZTOWY", "VARCHAR(10) 90-001"},
      {"AADRESDOM", "VARCHAR(10) 5a"},
      {"AADRESMIESZKANIE", "VARCHAR(10) 3"},
      {"AWOJEWODZTWO", "VARCHAR(80) łódzkie"},
      {"AKRAJ", "VARCHAR(80) Polska"},
      {"AADRESKOR", "VARCHAR(250) Krótka"},
      {"AMIASTOKOR", "VARCHAR(80) Kraków"},
      {"AKODPOCZTOWYKOR", "VARCHAR(10) 30-001"},
      {"AADRESDOMKOR", "VARCHAR(10) 7"},
      {"AADRESMIESZKANIEKOR", "VARCHAR(10) 8"},
      {"AWOJEWODZTWOKOR", "VARCHAR(80) małopolskie"},
      {"AKRAJKOR", "VARCHAR(80) Polonia"},
      {"ATYPKONTRAHENTA", "VARCHAR(80) ODBIORCA"},
      {"AUSUNIETY", "INTEGER 0"},
      {"ATELEFON1", "VARCHAR(20) 42 111 22 33"},
      {"ATELEFON2", "VARCHAR(20) 42 444 55 66"},
      {"AFAX", "VARCHAR(20) 42 777 88 99"},
      {"AEMAIL", "VARCHAR(80) biuro@zabka.pl"},
      {"AWWW", "VARCHAR(250) www.zabka.pl"},
      {"ASKYPE", "VARCHAR(32) zabka.skype"},
      {"ANRDEALERSKI", "VARCHAR(80) "},
      {"AEXXLOGIN", "VARCHAR(30) zabka"},
      {"AIDZRODLOKONTAKTU", "INTEGER -1"},
      {"AGRUPACENOWA", "INTEGER 2"},
      {"AKIERUNEK", "VARCHAR(6) 42"},
      {"AIDPOLECAJACEGO", "INTEGER -1"},
      {"ATELEFONKOMORKOWY", "VARCHAR(20) 600 100 200"},
      {"ALIMITWARTOSC", "DOUBLE PRECISION 12345.67"},
      {"AODSETKIPROCENT", "DOUBLE PRECISION 0"},
      {"AIDGRUPAMANAGEROW", "INTEGER -1"},
      {"AIDFORMYPLATNOSCI", "INTEGER 3"},
      {"ATERMINPLATNOSCI", "INTEGER 14"},
      {"AIDPODGRUPY", "INTEGER -1"},
      {"AFAKTKLUCZ", "INTEGER -1"},
      {"AOPCJE_KONTRAHENCIWSZYSTKIEDANE", "SMALLINT 1"},
      {"AOPCJE_KONTRAHENCIDANETELEADR", "SMALLINT 0"},
      {"AOPCJE_KONTRAHENCILIMITKREDYTU", "SMALLINT 1"},
      {"AOPCJE_KONTRAHENCIMANAGER", "SMALLINT 0"},
      {"AOPCJE_KONTRAHENCINIPREGON", "SMALLINT 1"},
      {"AOPCJE_KONTRAHENCIODDZIALY", "SMALLINT 0"},
      {"AOPCJE_SZUKACNIPSKROT", "INTEGER 1"},
      {"AOPCJE_SZUKACNIP", "INTEGER 0"},
      {"AOPCJE_SZUKACSKROT", "INTEGER 1"},
      {"AOPCJE_SZUKACNAZWA", "INTEGER 0"},
      // No invoice key: nothing to match by it, whatever the option says.
      {"AOPCJE_SZUKACFAKTKLUCZ", "INTEGER 0"},
      {"AOPCJE_NIEDODAJNOWEGO", "INTEGER 1"},
      {"AMANAGER", "VARCHAR(121) Jan Kierownik"},
      {"ASTATUS", "VARCHAR(80) AKTYWNY"},
      {"AZRODLOKONTAKTU", "VARCHAR(80) TARGI"},
      {"AOPCJE_AKTUALIZACJI", "INTEGER 7173"},
      {"APODGRUPA", "VARCHAR(80) HURT"},
      {"ARABATPROC", "DOUBLE PRECISION 2.5"},
  };
  // The whole map is compared, so any missing or extra input fails the test as well as a wrong
  // value.
  EXPECT_EQ(spy.LastCall(), expected);
}

// Each flag of the configuration reaches its own input and no other.
TEST_F(ContractorWriter, PassesEachOptionToItsOwnInput) {
  SpiedProcedure spy(crm_, "SP_IMPORTUJKONTRAHENTA");
  // The input's name, its SQL type, and a setter that turns on only that flag.
  struct Flag {
    const char* input;
    const char* type;
    void (*set)(TOpcjeGImp&);
  };
  const Flag flags[] = {
      {"AOPCJE_KONTRAHENCIWSZYSTKIEDANE", "SMALLINT", [](TOpcjeGImp& o) { o.OPCJE_KONTRAHENCIWSZYSTKIEDANE = true; }},
      {"AOPCJE_KONTRAHENCIDANETELEADR", "SMALLINT", [](TOpcjeGImp& o) { o.OPCJE_KONTRAHENCIDANETELEADR = true; }},
      {"AOPCJE_KONTRAHENCILIMITKREDYTU", "SMALLINT", [](TOpcjeGImp& o) { o.OPCJE_KONTRAHENCILIMITKREDYTU = true; }},
      {"AOPCJE_KONTRAHENCIMANAGER", "SMALLINT", [](TOpcjeGImp& o) { o.OPCJE_KONTRAHENCIMANAGER = true; }},
      {"AOPCJE_KONTRAHENCINIPREGON", "SMALLINT", [](TOpcjeGImp& o) { o.OPCJE_KONTRAHENCINIPREGON = true; }},
      {"AOPCJE_SZUKACNIPSKROT", "INTEGER", [](TOpcjeGImp& o) { o.OPCJE_SZUKACNIPSKROT = 1; }},
      {"AOPCJE_SZUKACNIP", "INTEGER", [](TOpcjeGImp& o) { o.OPCJE_SZUKACNIP = 1; }},
      {"AOPCJE_SZUKACSKROT", "INTEGER", [](TOpcjeGImp& o) { o.OPCJE_SZUKACSKROT = 1; }},
      {"AOPCJE_SZUKACNAZWA", "INTEGER", [](TOpcjeGImp& o) { o.OPCJE_SZUKACNAZWA = 1; }},
      {"AOPCJE_SZUKACFAKTKLUCZ", "INTEGER", [](TOpcjeGImp& o) { o.OPCJE_SZUKACFAKTKLUCZ = 1; }},
      {"AOPCJE_NIEDODAJNOWEGO", "INTEGER", [](TOpcjeGImp& o) { o.OPCJE_NIEDODAJNOWEGO = 1; }},
  };
  TKontrahent record = FullContractor();
  // With an invoice key of 77 the FAKTKLUCZ search follows its option. With FullContractor's -1 it
  // would read 0 in every round.
  record.FAKTKLUCZ = 77;  // with an invoice key its matching follows the option
  for (const Flag& flag : flags) {
    SCOPED_TRACE(flag.input);
    // A fresh default configuration each round, so only the one flag is on. The " 0" of every
    // other input relies on the defaults being off.
    TOpcjeGImp options;
    flag.set(options);
    std::int32_t id = 0;
    Write(record, options, id);
    const Received received = spy.LastCall();
    for (const Flag& other : flags)
      EXPECT_EQ(received.at(other.input), std::string(other.type) + (&other == &flag ? " 1" : " 0")) << other.input;
    // Forget drops the recorded call, so LastCall in the next round is that round's write.
    spy.Forget();
  }
}

TEST_F(ContractorWriter, CutsTextsInCharactersAndLeavesApostrophesOutOfTheNip) {
  SpiedProcedure spy(crm_, "SP_IMPORTUJKONTRAHENTA");
  TKontrahent record;
  ResetContractor(record);
  std::string name, code;
  // Three hundred "ż", each two bytes in UTF-8. A cut at 250 bytes would keep only 125 characters,
  // while FirstChars keeps 250.
  for (int i = 0; i < 300; ++i) name += "ż";
  // Each pass adds 9 characters, giving 108 characters, longer than all four limits (100, 50, 30
  // and 30 for the short name).
  for (int i = 0; i < 12; ++i) code += "ŁÓDŹ-KOD-";  // 108 characters
  record.PELNANAZWA = name;
  record.IDKONTRAHENTZEW = code;
  record.NUMERDOKZEW = code;
  // Apostrophes at both ends and inside are all removed. The space stays, giving "123-45 67".
  record.NIP = "'12'3-45 67'";
  // Twenty-six characters are cut to 20: "+48 (42) 111-22-33 w" ends on the "w" of "wew.".
  record.TELEFON1 = "+48 (42) 111-22-33 wew. 44";
  std::int32_t id = 0;
  Write(record, TOpcjeGImp{}, id);
  const Received received = spy.LastCall();
  EXPECT_EQ(received.at("APELNANAZWA"), "VARCHAR(250) " + text::FirstChars(name, 250));
  EXPECT_EQ(received.at("AIDKONTRAHENTZEW"), "VARCHAR(100) " + text::FirstChars(code, 100));
  EXPECT_EQ(received.at("ANUMERDOKZEW"), "VARCHAR(50) " + text::FirstChars(code, 50));
  // The short name is cut from NUMERDOKZEW, to 30 characters.
  EXPECT_EQ(received.at("ASKROTNAZWY"), "VARCHAR(30) " + text::FirstChars(code, 30));
  EXPECT_EQ(received.at("ANIP"), "VARCHAR(20) 123-45 67");
  EXPECT_EQ(received.at("ATELEFON1"), "VARCHAR(20) +48 (42) 111-22-33 w");
}

// A reset record sends empty texts (never null), -1 for ids, 0 for numbers.
TEST_F(ContractorWriter, SendsTheResetValuesOfAnEmptyRecord) {
  SpiedProcedure spy(crm_, "SP_IMPORTUJKONTRAHENTA");
  // Starting from a full record, every field that ResetContractor does not overwrite would show
  // its FullContractor value.
  TKontrahent record = FullContractor();
  ResetContractor(record);
  std::int32_t id = 0;
  Write(record, TOpcjeGImp{}, id);
  const Received received = spy.LastCall();
  // Every input of the procedure is sent, none left unset.
  EXPECT_EQ(received.size(), spy.InputNames().size());
  for (const auto& [input, value] : received) {
    SCOPED_TRACE(input);
    // Reset texts arrive as empty strings and never as NULL.
    EXPECT_EQ(value.find("<null>"), std::string::npos);
  }
  for (const char* input : {"AFIRMA", "AIDFORMYPLATNOSCI", "AFAKTKLUCZ"})
    EXPECT_EQ(received.at(input), "INTEGER -1") << input;
  for (const char* input : {"AGRUPACENOWA", "ATERMINPLATNOSCI"}) EXPECT_EQ(received.at(input), "INTEGER 0") << input;
  for (const char* input : {"ALIMITWARTOSC", "ARABATPROC"})
    EXPECT_EQ(received.at(input), "DOUBLE PRECISION 0") << input;
  // The zero TDateTime, day 0, is what a reset date sends.
  EXPECT_EQ(received.at("ADATAWPISU"), "TIMESTAMP 1899-12-30 00:00:00.000");
  // "TYPE " with nothing after the space: an empty text.
  for (const char* input : {"AIDKONTRAHENTZEW", "APELNANAZWA", "ANIP", "AADRES", "ATELEFON1", "APODGRUPA", "AUWAGI"})
    EXPECT_THAT(received.at(input), testing::EndsWith(" ")) << input;
}

TEST_F(ContractorWriter, LetsTheDatabaseErrorPassAndLeavesTheIdAlone) {
  SpiedProcedure spy(crm_, "SP_IMPORTUJKONTRAHENTA");
  spy.Fail();
  ContractorProcedure procedure(crm_.Crm().IBSPKH());
  StartTrans(crm_.Crm().Transaction(), "test");
  std::int32_t id = 55;
  // The error passes out as fb::TargetDatabaseError with no catch in the writer.
  EXPECT_THROW(WriteContractor(procedure, kSystem, TOpcjeGImp{}, FullContractor(), id), fb::TargetDatabaseError);
  // The outputs are never read, so the caller's 55 stays.
  EXPECT_EQ(id, 55);
  // The transaction is still open after the throw, so the test rolls it back itself.
  RollbackTrans(crm_.Crm().Transaction(), "test");
}

// What the CRM's own procedure keeps of one write: the contractor, tied to its
// source key in the key map.
TEST_F(ContractorWriter, WritesAContractorTheCrmKeeps) {
  TKontrahent record = FullContractor();
  // With the number equal to the key, the short name SKROTNAZWY and the key map's NUMERDOK both
  // read "ŻABKA-01".
  record.NUMERDOKZEW = record.IDKONTRAHENTZEW;
  // A default configuration: every search mode and the no-add option keep their default values.
  TOpcjeGImp options;
  options.WersjaZrodla = 3;
  options.IdOperatora = 1;
  options.IdOddzialu = 9;
  std::int32_t id = -1;
  // A new contractor is answered with action 0.
  EXPECT_EQ(Write(record, options, id), 0);
  ASSERT_GT(id, 0);
  // NIPCYFRY "12345" is the digits of the sent NIP "123-45". The CRM's procedure derives it,
  // because the writer sends no such input.
  EXPECT_THAT(crm_.Column("SELECT SKROTNAZWY || '|' || PELNANAZWA || '|' || NIP || '|' || NIPCYFRY || '|' || ADRES"
                          " || '|' || ADRESDOM || '|' || ADRESMIESZKANIE || '|' || MIASTO || '|' || KODPOCZTOWY"
                          " || '|' || TELEFON1 || '|' || FAX || '|' || GRUPACENOWA || '|' || TERMINPLATNOSCI"
                          " || '|' || IDFORMYPLATNOSCI || '|' || PODGRUPA || '|' || IDODDZIALU || '|' || FIRMA"
                          " FROM KONTRAHENT WHERE ID = " +
                          std::to_string(id)),
              ElementsAre("ŻABKA-01|Żabka Polska sp. z o.o.|123-45|12345|Długa|5a|3|Łódź|90-001|42 111 22 33|"
                          "42 777 88 99|2|14|3|HURT|9|11"));
  // The limit, the date and the notes are read as typed values, so their precision and encoding
  // can be checked.
  const auto kept = crm_.Rows("SELECT LIMITWARTOSC, DATAWPISU, UWAGI FROM KONTRAHENT WHERE ID = " + std::to_string(id));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_DOUBLE_EQ(kept[0][0].AsFloat(), 12345.67);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", kept[0][1].AsDateTime()), "2024-03-15 12:34:56.789");
  EXPECT_EQ(kept[0][2].AsString(), "Uwagi: źdźbło");
  // One key-map row: table 25 on both sides, the CRM id in IDLICZ, the source key in IDOUT, the
  // system in IDSYSTEMOUT and the source version.
  EXPECT_THAT(crm_.Column("SELECT IDTABELI || '|' || IDLICZ || '|' || IDOUT || '|' || IDSYSTEMOUT || '|' ||"
                          " IDTABELIOUT || '|' || WERSJAZRODLA || '|' || NUMERDOK FROM IMPEKSP"),
              ElementsAre(fmt::format("25|{}|ŻABKA-01|7|25|3|ŻABKA-01", id)));
  // The same record again: found through its key, nothing to change.
  std::int32_t again = -1;
  // The same record again is found through its key. Action 4 comes back with the first id.
  EXPECT_EQ(Write(record, options, again), 4);
  EXPECT_EQ(again, id);
}

// The contact-person values; every field different.
TKontakt FullContact() {
  TKontakt k;
  // The number goes as text: AIDKONTRAHENTZEW "VARCHAR(100) 4321".
  k.IDKONTRAHENTZEWNR = 4321;
  k.IDKONTRAHENT = 17;
  // KONTAKT is also sent as ANUMERDOKZEW.
  k.KONTAKT = "JAN ŻÓŁWIK";
  k.STANOWISKO = "DYREKTOR";
  k.TELEFON1 = "42 111 22 33";
  k.TELEFON2 = "42 444 55 66";
  k.FAX = "42 777 88 99";
  k.TELEFONKOMORKOWY = "600 100 200";
  k.GLOWNY = 1;
  k.DECYZYJNOSC = "WYSOKA";
  k.EMAIL = "jan@zabka.pl";
  k.ADRES = "Długa";
  k.KODPOCZTOWY = "90-001";
  k.KIERUNEK = "42";
  k.MIASTO = "Łódź";
  k.KRAJ = "Polska";
  k.PLEC = 1;
  k.WOJEWODZTWO = "łódzkie";
  k.ADRESDOM = "5a";
  k.ADRESMIESZKANIE = "3";
  // Only the room has its own correspondence field. The other correspondence inputs repeat the
  // address.
  k.ADRESPOKOJ = "12";
  k.ADRESPOKOJKOR = "13";
  k.PESEL = "80010112345";
  k.WWW = "www.jan.pl";
  k.NIP = "987-654";
  k.SKYPE = "jan.skype";
  return k;
}

// Derived from ContractorWriter to reuse crm_ and Write, so the person test can first write its
// contractor.
class ContactWriter : public ContractorWriter {
 protected:
  int WritePerson(const TKontakt& record, const TOpcjeGImp& options, std::int32_t& id) {
    // The contact procedure bound to the CRM's IBSPKO, in its own committed transaction as in
    // Write.
    ContactProcedure procedure(crm_.Crm().IBSPKO());
    StartTrans(crm_.Crm().Transaction(), "test");
    const int action = WriteContact(procedure, kSystem, options, record, id);
    CommitTrans(crm_.Crm().Transaction(), "test");
    return action;
  }
};

TEST_F(ContactWriter, SendsEveryInputWithItsValueAndType) {
  SpiedProcedure spy(crm_, "SP_IMPORTKONTAKTY");
  spy.Answer("OID", 99);
  // A negative action code passes through unchanged as the result.
  spy.Answer("OAKCJA", -1);
  std::int32_t id = 0;
  // The call is bracketed by two clock readings. ADATAWPISU is set at write time and has no fixed
  // expected text.
  const TDateTime before = Now();
  EXPECT_EQ(WritePerson(FullContact(), Options(), id), -1);
  const TDateTime after = Now();
  EXPECT_EQ(id, 99);
  Received received = spy.LastCall();
  // Entered when written: the moment of the call.
  const auto entered = crm_.Rows("SELECT DATA FROM T_WEJSCIA WHERE NAZWA = 'ADATAWPISU'");
  ASSERT_EQ(entered.size(), 1u);
  // 1.0 / 86400 is one second in TDateTime days, a margin for clock rounding.
  EXPECT_GE(entered[0][0].AsDateTime(), before - 1.0 / 86400);
  EXPECT_LE(entered[0][0].AsDateTime(), after + 1.0 / 86400);
  // Removed so that the remaining inputs can be compared exactly.
  received.erase("ADATAWPISU");
  const Received expected = {
      {"AIDSYSTEM", "INTEGER 7"},
      // No source key of its own: the number -1 in decimal.
      {"AIDKONTAKTZEW", "VARCHAR(100) -1"},
      {"AIDTABELIKONTAKT", "INTEGER 24"},
      {"AIDKONTRAHENTZEW", "VARCHAR(100) 4321"},
      {"AIDKONTRAHENT", "INTEGER 17"},
      {"AIDTABELIKONTRAHENT", "INTEGER 25"},
      {"AIDTABELIKONTAKTZEW", "INTEGER 24"},
      {"AIDTABELIKONTRAHENTZEW", "INTEGER 25"},
      {"ANUMERDOKZEW", "VARCHAR(50) JAN ŻÓŁWIK"},
      {"AWERSJAZRODLA", "INTEGER 3"},
      {"ASTANOWISKO", "VARCHAR(250) DYREKTOR"},
      {"ATELEFON1", "VARCHAR(20) 42 111 22 33"},
      {"ATELEFON2", "VARCHAR(20) 42 444 55 66"},
      {"AFAX", "VARCHAR(20) 42 777 88 99"},
      {"ATELEFONKOMORKOWY", "VARCHAR(20) 600 100 200"},
      {"ASTATUS", "INTEGER 0"},
      {"AEDIT", "INTEGER 0"},
      {"AUSUNIETY", "INTEGER 0"},
      {"AIDOPERATORA", "INTEGER 5"},
      {"AGLOWNY", "INTEGER 1"},
      {"ADECYZYJNOSC", "VARCHAR(80) WYSOKA"},
      {"AKONTAKT", "VARCHAR(80) JAN ŻÓŁWIK"},
      {"AEMAIL", "VARCHAR(80) jan@zabka.pl"},
      {"ALOGIN", "VARCHAR(80) "},
      {"AHASLO", "VARCHAR(80) "},
      {"AADRES", "VARCHAR(250) Długa"},
      {"AKODPOCZTOWY", "VARCHAR(10) 90-001"},
      {"AKIERUNEK", "VARCHAR(6) 42"},
      {"AMIASTO", "VARCHAR(250) Łódź"},
      {"AKRAJ", "VARCHAR(250) Polska"},
      {"ADATAURODZIN", "TIMESTAMP 1899-12-30 00:00:00.000"},
      {"ATERMINIMIENIN", "TIMESTAMP 1899-12-30 00:00:00.000"},
      {"AEXXID", "INTEGER -1"},
      {"APLEC", "INTEGER 1"},
      {"AROCZNICA", "TIMESTAMP 1899-12-30 00:00:00.000"},
      // The correspondence address is the address.
      {"AADRESKOR", "VARCHAR(250) Długa"},
      {"AKODPOCZTOWYKOR", "VARCHAR(10) 90-001"},
      {"AMIASTOKOR", "VARCHAR(250) Łódź"},
      {"AKRAJKOR", "VARCHAR(250) Polska"},
      {"AIDODDZIALU", "INTEGER 9"},
      {"ATYPPOWIADOMIENIA", "INTEGER -1"},
      {"AKLUCZ", "VARCHAR(80) "},
      {"AEXPIR", "TIMESTAMP 1899-12-30 00:00:00.000"},
      {"AWOJEWODZTWO", "VARCHAR(250) łódzkie"},
      {"AWOJEWODZTWOKOR", "VARCHAR(250) łódzkie"},
      {"AADRESDOM", "VARCHAR(10) 5a"},
      {"AADRESDOMKOR", "VARCHAR(10) 5a"},
      {"AADRESMIESZKANIE", "VARCHAR(10) 3"},
      {"AADRESMIESZKANIEKOR", "VARCHAR(10) 3"},
      {"AADRESPOKOJ", "VARCHAR(10) 12"},
      {"AADRESPOKOJKOR", "VARCHAR(10) 13"},
      {"APESEL", "VARCHAR(15) 80010112345"},
      {"AWWW", "VARCHAR(250) www.jan.pl"},
      {"AKOMUNIKATORID", "VARCHAR(80) "},
      {"ANIP", "VARCHAR(20) 987-654"},
      {"ASKYPE", "VARCHAR(32) jan.skype"},
      {"AOPCJE_KONTAKTYWSZYSTKIEDANE", "SMALLINT 1"},
      {"AOPCJE_KONTAKTYDANETELEADR", "SMALLINT 0"},
      {"AOPCJE_KONTAKTYSTANOWISKO", "SMALLINT 1"},
      {"AOPCJE_KONTAKTYNIPPESEL", "SMALLINT 0"},
  };
  EXPECT_EQ(received, expected);
}

// The contact's own key: its text while no number is known, else the number.
TEST_F(ContactWriter, SendsTheSourceKeyAsTextOrAsNumber) {
  SpiedProcedure spy(crm_, "SP_IMPORTKONTAKTY");
  struct KeyCase {
    const char* text;
    std::int32_t number;
    const char* sent;
  };
  // The number wins whenever it is not -1, including 0. The text is sent only when the number is
  // -1, and an empty text with -1 sends "-1".
  for (const KeyCase& c : {KeyCase{"", -1, "-1"}, KeyCase{"KOWALSKI-1", -1, "KOWALSKI-1"},
                           KeyCase{"KOWALSKI-1", 15, "15"}, KeyCase{"", 0, "0"}}) {
    TKontakt record;
    ResetContact(record);
    record.IDKONTAKTZEW = c.text;
    record.IDKONTAKTZEWNR = c.number;
    std::int32_t id = 0;
    WritePerson(record, TOpcjeGImp{}, id);
    EXPECT_EQ(spy.LastCall().at("AIDKONTAKTZEW"), std::string("VARCHAR(100) ") + c.sent) << c.text << " " << c.number;
    spy.Forget();
  }
}

TEST_F(ContactWriter, CutsTextsInCharacters) {
  SpiedProcedure spy(crm_, "SP_IMPORTKONTAKTY");
  TKontakt record;
  ResetContact(record);
  std::string name;
  // One hundred two-byte characters, cut to 50 for the document number and to 80 for the name.
  for (int i = 0; i < 100; ++i) name += "Ś";
  record.KONTAKT = name;
  // Fourteen digits cut to 10, both in AADRESDOM and in the correspondence copy made from it.
  record.ADRESDOM = "12345678901234";
  record.SKYPE = std::string(40, 's');
  std::int32_t id = 0;
  WritePerson(record, TOpcjeGImp{}, id);
  const Received received = spy.LastCall();
  EXPECT_EQ(received.at("ANUMERDOKZEW"), "VARCHAR(50) " + text::FirstChars(name, 50));
  EXPECT_EQ(received.at("AKONTAKT"), "VARCHAR(80) " + text::FirstChars(name, 80));
  EXPECT_EQ(received.at("AADRESDOM"), "VARCHAR(10) 1234567890");
  EXPECT_EQ(received.at("AADRESDOMKOR"), "VARCHAR(10) 1234567890");
  EXPECT_EQ(received.at("ASKYPE"), "VARCHAR(32) " + std::string(32, 's'));
}

TEST_F(ContactWriter, SendsTheResetValuesOfAnEmptyRecord) {
  SpiedProcedure spy(crm_, "SP_IMPORTKONTAKTY");
  TKontakt record = FullContact();
  ResetContact(record);
  std::int32_t id = 0;
  WritePerson(record, TOpcjeGImp{}, id);
  const Received received = spy.LastCall();
  EXPECT_EQ(received.size(), spy.InputNames().size());
  for (const auto& [input, value] : received) EXPECT_EQ(value.find("<null>"), std::string::npos) << input;
  // After ResetContact the contractor id and the sex read -1.
  for (const char* input : {"AIDKONTRAHENT", "APLEC"}) EXPECT_EQ(received.at(input), "INTEGER -1") << input;
  // The reset number of the contractor's key is -1, sent as text.
  EXPECT_EQ(received.at("AIDKONTRAHENTZEW"), "VARCHAR(100) -1");
  // GLOWNY resets to 0, not -1.
  EXPECT_EQ(received.at("AGLOWNY"), "INTEGER 0");
  for (const char* input : {"AKONTAKT", "ASTANOWISKO", "AADRES", "AADRESKOR", "ANIP", "APESEL"})
    EXPECT_THAT(received.at(input), testing::EndsWith(" ")) << input;
}

// What the CRM's own procedure keeps: the person, at the contractor whose CRM
// id went as the contractor's key.
TEST_F(ContactWriter, WritesAPersonTheCrmKeeps) {
  TKontrahent contractor = FullContractor();
  contractor.NUMERDOKZEW = contractor.IDKONTRAHENTZEW;
  std::int32_t contractor_id = -1;
  // The contractor is written and committed first, so the person's call finds it.
  ASSERT_EQ(Write(contractor, TOpcjeGImp{}, contractor_id), 0);
  TKontakt person = FullContact();
  // IDKONTRAHENT -1 leaves only the key number to tie the person. The stored IDKONTRAHENTA is
  // expected to equal contractor_id.
  person.IDKONTRAHENTZEWNR = contractor_id;
  person.IDKONTRAHENT = -1;
  std::int32_t id = -1;
  EXPECT_EQ(WritePerson(person, TOpcjeGImp{}, id), 0);
  ASSERT_GT(id, 0);
  // ADRESKOR, ADRESDOMKOR and MIASTOKOR are stored equal to the address, as the writer copies
  // them.
  EXPECT_THAT(crm_.Column("SELECT IDKONTRAHENTA || '|' || KONTAKT || '|' || STANOWISKO || '|' || TELEFON1 || '|' ||"
                          " FAX || '|' || ADRES || '|' || ADRESDOM || '|' || ADRESMIESZKANIE || '|' || MIASTO || '|' ||"
                          " KODPOCZTOWY || '|' || ADRESKOR || '|' || ADRESDOMKOR || '|' || MIASTOKOR || '|' || GLOWNY"
                          " FROM KONTAKTY WHERE ID = " +
                          std::to_string(id)),
              ElementsAre(fmt::format("{}|JAN ŻÓŁWIK|DYREKTOR|42 111 22 33|42 777 88 99|Długa|5a|3|Łódź|90-001|"
                                      "Długa|5a|Łódź|1",
                                      contractor_id)));
  // The person has no source key: no key-map row of its own.
  EXPECT_THAT(crm_.Column("SELECT IDOUT FROM IMPEKSP WHERE IDTABELI = 24"), IsEmpty());
  std::int32_t again = -1;
  // The second identical write answers action 4 and the same id, even though the person has no
  // key-map row.
  EXPECT_EQ(WritePerson(person, TOpcjeGImp{}, again), 4);
  EXPECT_EQ(again, id);
}

}  // namespace
}  // namespace zv
