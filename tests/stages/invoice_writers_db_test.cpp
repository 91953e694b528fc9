// Each writer's every parameter, by name, as the procedure receives it: the
// CRM's procedure is replaced by a spy with its exact parameter list, called
// through the target module's own component.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "stages/invoice_header_writer.h"
#include "stages/invoice_item_writer.h"
#include "stages/invoice_payment_writer.h"
#include "target/transaction_helpers.h"
#include "tests/stages/spied_procedure.h"

namespace zv {
namespace {

using Expected = std::vector<std::pair<std::string, std::string>>;  // parameter, its value as text

// Fixed instants keep the expected text predictable; kDay is the leap day, so kDay + 1 and kDay +
// 2 must appear as 2024-03-01 and 2024-03-02, which shows that day arithmetic crosses the end of
// February.
const TDateTime kNow = EncodeDateTime({2024, 3, 15, 10, 20, 30, 0});
const TDateTime kDay = EncodeDate(2024, 2, 29);
const TDateTime kDue = EncodeDate(2024, 3, 14);

// Options set to true here are expected as "1" in HeaderConstants, and the ones left alone as "0".
// OPCCENAZAKUPU also drives the item's AOPCCENAZAKUPU.
TOpcjeGImp Options() {
  TOpcjeGImp o;
  o.IdOperatora = 11;
  o.IdOddzialu = 12;
  o.WersjaZrodla = 3;
  o.IdKonfImport = 5;
  o.OPCJE_KONTRAHENCIWSZYSTKIEDANE = true;
  o.OPCJE_KONTRAHENCILIMITKREDYTU = true;
  o.OPCJE_KONTRAHENCINIPREGON = true;
  o.OPCJE_SZUKACNIPSKROT = 1;
  o.OPCJE_SZUKACSKROT = 1;
  o.OPCCENAZAKUPU = true;
  return o;
}

// Builds text whose length counts characters, not bytes: Repeat("ń", 51) is 51 characters but more
// bytes. Expected results are built the same way, so each limit below is checked in characters.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Each test installs a spy in place of one procedure, runs one writer against it and compares what
// that single call received.
class WriterTest : public ::testing::Test {
 protected:
  // The procedure answers action 258 (2 in its low byte) and id 4321.
  fb::StoredProcedure& Spy(const std::string& procedure, const char* id_output,
                           fb::StoredProcedure& (TDM::*component)()) {
    // emplace destroys any earlier spy before building the new one, so only one procedure is spied
    // at a time and LastCall reads this test's call.
    spy_.emplace(crm_, procedure);
    // 258 is 0x102, so the writers must keep the full action in answer.action while ActionOf
    // extracts 2.
    spy_->Answer("OAKCJA", 258);
    spy_->Answer(id_output, 4321);
    // A transaction is opened before the component is handed out, so the writer runs inside it;
    // ExpectReceived commits it before reading the call.
    StartTrans(crm_.Crm().Transaction(), "");
    // Calls the given member-function pointer on the module, so the test drives the target's own
    // component rather than a bare spy object.
    return (crm_.Crm().*component)();
  }

  // Each expected value is prefixed with the parameter's declared type and a space, matching how
  // the spy records a received value, so a value sent with the wrong type fails as well.
  void ExpectReceived(const Expected& expected) {
    CommitTrans(crm_.Crm().Transaction(), "");
    const test::Received received = spy_->LastCall();
    test::Received wanted;
    for (const auto& [name, value] : expected) wanted[name] = spy_->TypeOf(name) + " " + value;
    EXPECT_EQ(received, wanted);
    // The map comparison only sees parameters that were received. The count check also fails when
    // the expected list leaves out one of the procedure's inputs.
    EXPECT_EQ(wanted.size(), spy_->InputNames().size()) << "every input is checked";
  }

  test::CrmTarget crm_;
  // Optional so that Spy can construct it late with the procedure name each test needs.
  std::optional<test::SpiedProcedure> spy_;
};

// What the configuration and the fixed codes give every header.
Expected HeaderConstants() {
  // The system id 7 comes from the writer's second argument, and the operator, branch, source
  // version and import-configuration values come from Options. The remaining numbers are fixed
  // codes the writer sends whatever the record holds.
  return {{"AIDSYSTEM", "7"},
          {"AIDOPERATORA", "11"},
          {"AIDODDZIALU", "12"},
          {"AIDTABELIKONTRAHENT", "25"},
          {"AIDTABELIFAKTURY", "4"},
          {"AIDTABELIFAKTURYZEW", "4"},
          {"AWERSJAZRODLA", "3"},
          {"AOPCJE_KONTRAHENCIWSZYSTKIEDANE", "1"},
          {"AOPCJE_KONTRAHENCIDANETELEADR", "0"},
          {"AOPCJE_KONTRAHENCILIMITKREDYTU", "1"},
          {"AOPCJE_KONTRAHENCIMANAGER", "0"},
          {"AOPCJE_KONTRAHENCINIPREGON", "1"},
          {"AOPCJE_KONTRAHENCIODDZIALY", "0"},
          {"AOPCJE_SZUKACNIPSKROT", "1"},
          {"AOPCJE_SZUKACNIP", "0"},
          {"AOPCJE_SZUKACSKROT", "1"},
          {"AOPCJE_SZUKACNAZWA", "0"},
          {"AOPCJE_FAKTURYOPERATORNAZWA", "0"},
          {"AIDKONFIMPORT", "5"}};
}

// Takes a by value and appends b, so the shared constant list is never changed.
Expected Joined(Expected a, const Expected& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(WriterTest, InvoiceHeaderDefaults) {
  fb::StoredProcedure& procedure = Spy("SP_IMPORTUJFAKHEAD", "OID", &TDM::IBSPFH);
  TFakHead record;
  // Filled before the reset so that the expected empty ANAZWA proves ResetInvoiceHeader clears
  // text rather than leaving stale values.
  record.ANAZWA = "stale";
  ResetInvoiceHeader(record, kNow);
  const WriteAnswer answer = WriteInvoiceHeader(InvoiceHeaderParams(procedure), 7, Options(), record);
  EXPECT_EQ(answer.action, 258);
  EXPECT_EQ(ActionOf(answer), 2);
  EXPECT_EQ(answer.id, 4321);
  // Reset dates show up in this form: milliseconds included, no time-zone text.
  const std::string now = "2024-03-15 10:20:30.000";
  // clang-format off
  ExpectReceived(Joined(HeaderConstants(),
                        {{"AIDTABELIKONTRAHENTZEW", "25"}, {"AIDKONTRAHENTZEW", ""}, {"AIDKONTRAHENTA", "-1"},
                         {"AIDFAKTURYZEW", ""}, {"ANUMERDOKZEW", ""}, {"AIDFAKTURYKORZEW", ""}, {"AIDRODZAJ", "0"},
                         {"ASPRZEDAWCA", ""}, {"AIDODBIORCYZEW", ""}, {"AIDODBIORCY", "-1"}, {"AODBIORCA", ""},
                         {"AIDTYPU", "0"}, {"ANUMER", "0"}, {"AIDSUFIX", "-1"}, {"AIDETAPU", "-1"},
                         {"AIDPLATNOSCI", "-1"}, {"AANULOWANY", "0"}, {"ASUFIX", ""}, {"ANAZWA", ""}, {"ANIP", ""},
                         {"AKOD", ""}, {"ANUMER_STR", ""}, {"APODULICA", ""}, {"APODNRDOMU", ""},
                         {"APODNRLOKALU", ""}, {"AADRES", ""}, {"AMIASTO", ""}, {"APANSTWO", ""}, {"APLATNOSC", ""},
                         {"ADOKUMENT", ""}, {"ANETTO", "0"}, {"AVAT", "0"}, {"AWPLATA", "0"}, {"AZAOKRAGL", "0"},
                         {"ADATADOKUMENTU", now}, {"ADATASPRZEDAZY", now}, {"ATERMINZAPLATY", now},
                         {"ADATAWPISU", now}, {"ARABATNETTO", "0"}, {"ARABATVAT", "0"}, {"ARABATOPIS", ""},
                         {"AEXXID", "-1"}, {"AEXXLOGIN", ""}, {"ASTATUS", "-1"}, {"ASYNC", "1"},
                         {"AFAKTURAOPIS", ""}, {"AODBIORCANAZWA", ""}, {"AODBIORCAADRES", ""}, {"AODBIORCAKOD", ""},
                         {"AODBIORCAMIASTO", ""}, {"AWARTOPAKWYD", "0"}, {"AWARTOPAKZWR", "0"},
                         {"AIDMAGAZYNU", "-1"}, {"AIDFAKTURYKOR", "-1"}, {"ANUMERSTRKOR", ""}}));
  // clang-format on
}

// Every text is one character over its limit, so each expected value shows that field's limit: 100
// for external ids, 50, 121, 80, 10, 20, 30 or 250 elsewhere.
TEST_F(WriterTest, InvoiceHeaderValuesCutAndUpperCased) {
  fb::StoredProcedure& procedure = Spy("SP_IMPORTUJFAKHEAD", "OID", &TDM::IBSPFH);
  TFakHead r;
  ResetInvoiceHeader(r, kNow);
  r.AIDTABELIKONTRAHENTZEW = 26;
  r.AIDKONTRAHENTZEW = Repeat("k", 101);
  r.AIDKONTRAHENTA = 31;
  r.AIDFAKTURYZEW = Repeat("f", 101);
  r.ANUMERDOKZEW = Repeat("ń", 51);
  r.AIDFAKTURYKORZEW = Repeat("r", 101);
  r.AIDRODZAJ = 32;
  r.ASPRZEDAWCA = Repeat("s", 122);
  r.AIDODBIORCYZEW = Repeat("o", 101);
  r.AIDODBIORCY = 33;
  // The buyer field is cut to 80 and upper-cased, including Polish letters: ż becomes Ż. Most
  // other fields keep their case, as ASPRZEDAWCA and APLATNOSC show.
  r.AODBIORCA = Repeat("ż", 81);
  r.AIDTYPU = 3;
  r.ANUMER = 34;
  r.AIDSUFIX = 35;
  r.AIDETAPU = 36;
  r.AIDPLATNOSCI = 8;
  r.AANULOWANY = 1;
  r.ASUFIX = Repeat("a", 11);
  r.ANAZWA = Repeat("Ł", 51);
  r.ANIP = Repeat("1", 21);
  // Cut to 10 characters with no case change, giving "00-950 War".
  r.AKOD = "00-950 Warszawa";
  r.ANUMER_STR = Repeat("9", 31);
  r.APODULICA = Repeat("u", 251);
  r.APODNRDOMU = Repeat("d", 11);
  r.APODNRLOKALU = Repeat("l", 11);
  // The address is upper-cased and then cut to 250 characters; the prefix has 13 characters, so
  // 237 X remain.
  r.AADRES = "ul. źródlana " + Repeat("x", 250);
  r.AMIASTO = Repeat("m", 81);
  r.APANSTWO = Repeat("p", 81);
  r.APLATNOSC = "Przedpłata";
  r.ADOKUMENT = Repeat("D", 81);
  r.ANETTO = 1234.5678;
  r.AVAT = 284.15;
  r.AWPLATA = 100.25;
  r.AZAOKRAGL = -0.01;
  r.ADATADOKUMENTU = kDay;
  r.ADATASPRZEDAZY = kDay + 1;
  r.ATERMINZAPLATY = kDue;
  r.ADATAWPISU = kDay + 2;
  r.ARABATNETTO = 10.5;
  r.ARABATVAT = 2.42;
  r.ARABATOPIS = Repeat("r", 251);
  r.AEXXID = 37;
  r.AEXXLOGIN = Repeat("e", 31);
  r.ASTATUS = 38;
  r.ASYNC = 0;
  r.AFAKTURAOPIS = Repeat("o", 251);
  // "odbiorca " has 9 characters, so after upper-casing and cutting to 250, 241 Ą remain. "adres "
  // has 6, leaving 244 Ę in the next field.
  r.AODBIORCANAZWA = "odbiorca " + Repeat("ą", 250);
  r.AODBIORCAADRES = "adres " + Repeat("ę", 250);
  r.AODBIORCAKOD = Repeat("7", 11);
  r.AODBIORCAMIASTO = Repeat("c", 81);
  r.AWARTOPAKWYD = 1.5;
  r.AWARTOPAKZWR = 2.5;
  r.AIDMAGAZYNU = 39;
  r.AIDFAKTURYKOR = 40;
  r.ANUMERSTRKOR = Repeat("K", 31);
  // The answer is not checked here; the defaults test already covers it.
  WriteInvoiceHeader(InvoiceHeaderParams(procedure), 7, Options(), r);
  // clang-format off
  ExpectReceived(
      Joined(HeaderConstants(),
             {{"AIDTABELIKONTRAHENTZEW", "26"}, {"AIDKONTRAHENTZEW", Repeat("k", 100)}, {"AIDKONTRAHENTA", "31"},
              {"AIDFAKTURYZEW", Repeat("f", 100)}, {"ANUMERDOKZEW", Repeat("ń", 50)},
              {"AIDFAKTURYKORZEW", Repeat("r", 100)}, {"AIDRODZAJ", "32"}, {"ASPRZEDAWCA", Repeat("s", 121)},
              {"AIDODBIORCYZEW", Repeat("o", 100)}, {"AIDODBIORCY", "33"}, {"AODBIORCA", Repeat("Ż", 80)},
              {"AIDTYPU", "3"}, {"ANUMER", "34"}, {"AIDSUFIX", "35"}, {"AIDETAPU", "36"}, {"AIDPLATNOSCI", "8"},
              {"AANULOWANY", "1"}, {"ASUFIX", Repeat("a", 10)}, {"ANAZWA", Repeat("Ł", 50)},
              {"ANIP", Repeat("1", 20)}, {"AKOD", "00-950 War"}, {"ANUMER_STR", Repeat("9", 30)},
              {"APODULICA", Repeat("u", 250)}, {"APODNRDOMU", Repeat("d", 10)}, {"APODNRLOKALU", Repeat("l", 10)},
              {"AADRES", text::FirstChars("UL. ŹRÓDLANA " + Repeat("X", 250), 250)}, {"AMIASTO", Repeat("m", 80)},
              {"APANSTWO", Repeat("p", 80)}, {"APLATNOSC", "Przedpłata"}, {"ADOKUMENT", Repeat("D", 80)},
              {"ANETTO", "1234.5678"}, {"AVAT", "284.15"}, {"AWPLATA", "100.25"}, {"AZAOKRAGL", "-0.01"},
              {"ADATADOKUMENTU", "2024-02-29 00:00:00.000"}, {"ADATASPRZEDAZY", "2024-03-01 00:00:00.000"}, {"ATERMINZAPLATY", "2024-03-14 00:00:00.000"},
              {"ADATAWPISU", "2024-03-02 00:00:00.000"}, {"ARABATNETTO", "10.5"}, {"ARABATVAT", "2.42"},
              {"ARABATOPIS", Repeat("r", 250)}, {"AEXXID", "37"}, {"AEXXLOGIN", Repeat("e", 30)},
              {"ASTATUS", "38"}, {"ASYNC", "0"}, {"AFAKTURAOPIS", Repeat("o", 250)},
              {"AODBIORCANAZWA", ("ODBIORCA " + Repeat("Ą", 241))},
              {"AODBIORCAADRES", ("ADRES " + Repeat("Ę", 244))}, {"AODBIORCAKOD", Repeat("7", 10)},
              {"AODBIORCAMIASTO", Repeat("c", 80)}, {"AWARTOPAKWYD", "1.5"}, {"AWARTOPAKZWR", "2.5"},
              {"AIDMAGAZYNU", "39"}, {"AIDFAKTURYKOR", "40"}, {"ANUMERSTRKOR", Repeat("K", 30)}}));
  // clang-format on
}

// The item writer sends no customer options, only branch, operator, source version and the
// purchase-price flag from Options.
TEST_F(WriterTest, InvoiceItemEveryParameter) {
  fb::StoredProcedure& procedure = Spy("SP_IMPORTUJFAKDETAIL", "OID", &TDM::IBSPFD);
  TFakDetail r;
  r.AIDFAKTURYZEW = Repeat("f", 101);
  r.ANUMERDOKZEW = "1200_3";
  // The external product id is sent as given: trailing space and Polish letters are kept, with no
  // trimming and no case change.
  r.AIDTOWARUZEW = "TW-ŻÓŁW ";
  r.AIDHEAD = 41;
  r.ALP = 3;
  r.ANAZWA = Repeat("n", 251);
  r.AVAT = 23;
  r.AVATNAZWA = "23%";
  r.ASWW = Repeat("s", 51);
  r.ACENANETTO = 100;
  r.AWLASNANETTO = 1.25;
  r.ARABATNETTO = 10;
  r.AZAKUPNETTO = 70.5;
  r.AIDETAPU = 42;
  r.AIDGRUPY1 = 43;
  r.AIDGRUPY2 = 44;
  r.AIDGRUPY3 = 45;
  r.AIDGRUPY4 = 46;
  r.AIDGRUPY5 = 47;
  r.AARC = 1;
  r.AILOSC = 2.5;
  r.AEXXID = 48;
  r.ASYNC = 0;
  r.AUSUNIETY = 1;
  // The unit is cut to 80 characters and its ASCII letters are raised while ą and ę stay lower
  // case: "SZT.ąę" plus 74 K makes 80.
  r.AJM = "szt.ąę" + Repeat("k", 80);
  r.AIDTOWARU = 49;
  // AOPIS goes out whole at 600 characters, while AOPIS_STR receives only its first 500, that is
  // 100 repetitions.
  r.AOPIS = Repeat("opis ", 120);  // 600 characters
  r.AIDMAGAZYNU = 50;
  const WriteAnswer answer = WriteInvoiceItem(InvoiceItemParams(procedure), 7, Options(), r);
  EXPECT_EQ(ActionOf(answer), 2);
  EXPECT_EQ(answer.id, 4321);
  // clang-format off
  ExpectReceived({{"AIDSYSTEM", "7"}, {"AIDODDZIALU", "12"}, {"AIDTABELIFAKTURY", "4"}, {"AIDTABELIFAKTURYZEW", "4"},
                  {"AIDFAKTURYZEW", Repeat("f", 100)}, {"ANUMERDOKZEW", "1200_3"}, {"AIDTABELITOWARY", "42"},
                  {"AIDTABELITOWARYZEW", "42"}, {"AIDTOWARUZEW", "TW-ŻÓŁW "}, {"AWERSJAZRODLA", "3"},
                  {"AIDOPERATORA", "11"}, {"AIDHEAD", "41"}, {"ALP", "3"}, {"ANAZWA", Repeat("n", 250)},
                  {"AVAT", "23"}, {"AVATNAZWA", "23%"}, {"ASWW", Repeat("s", 50)}, {"ACENANETTO", "100"},
                  {"AWLASNANETTO", "1.25"}, {"ARABATNETTO", "10"}, {"AZAKUPNETTO", "70.5"}, {"AIDETAPU", "42"},
                  {"AIDGRUPY1", "43"}, {"AIDGRUPY2", "44"}, {"AIDGRUPY3", "45"}, {"AIDGRUPY4", "46"},
                  {"AIDGRUPY5", "47"}, {"AARC", "1"}, {"AILOSC", "2.5"}, {"AEXXID", "48"}, {"ASYNC", "0"},
                  {"AUSUNIETY", "1"}, {"AJM", "SZT.ąę" + Repeat("K", 74)}, {"AIDTOWARU", "49"},
                  {"AOPIS", Repeat("opis ", 120)}, {"AOPIS_STR", Repeat("opis ", 100)}, {"AOPCCENAZAKUPU", "1"},
                  // clang-format on
                  {"AIDMAGAZYNU", "50"}});
}

// Builds the text description without a database. Only the fifteen listed fields appear, each as
// "NAME: value" followed by CR LF.
TEST(DescribeInvoiceItem, OneLinePerValueAsSent) {
  TFakDetail r;
  r.AIDFAKTURYZEW = "";
  r.ANUMERDOKZEW = "1200_3";
  r.AIDTOWARUZEW = "TW1";
  r.AIDHEAD = 41;
  r.ALP = 3;
  r.ANAZWA = "Śruba";
  r.AVAT = 23;
  r.AVATNAZWA = "23%";
  r.ACENANETTO = 100;
  r.ARABATNETTO = 10.5;
  r.AZAKUPNETTO = 0.1;
  // One third prints with 15 significant digits and a decimal comma, unlike the dot used in
  // procedure parameters.
  r.AILOSC = 1.0 / 3;
  r.AJM = "kg";
  r.AIDTOWARU = 49;
  r.AOPIS = Repeat("x", 501);
  // An empty value still yields its line, with a trailing space after the colon; AJM is
  // upper-cased and AOPIS_STR is the first 500 of the 501 characters.
  EXPECT_EQ(DescribeInvoiceItem(r),
            "AIDFAKTURYZEW: \r\nANUMERDOKZEW: 1200_3\r\nAIDTOWARUZEW: TW1\r\nAIDHEAD: 41\r\nALP: 3\r\n"
            "ANAZWA: Śruba\r\nAVAT: 23\r\nAVATNAZWA: 23%\r\nACENANETTO: 100\r\nARABATNETTO: 10,5\r\n"
            "AZAKUPNETTO: 0,1\r\nAILOSC: 0,333333333333333\r\nAJM: KG\r\nAIDTOWARU: 49\r\nAOPIS: " +
                Repeat("x", 501) + "\r\nAOPIS_STR: " + Repeat("x", 500) + "\r\n");
}

// Payments take the branch, source version and system id from the options, but none of the
// customer options.
TEST_F(WriterTest, PaymentDefaults) {
  fb::StoredProcedure& procedure = Spy("SP_IMPORTUJFAKWPLATY", "OID", &TDM::IBSPFW);
  TFakWplaty record;
  // Set before the reset so that the expected AKWOTA of 0 shows ResetPayment overwrites the
  // amount.
  record.AKWOTA = 5;
  ResetPayment(record, kNow);
  WritePayment(PaymentParams(procedure), 7, Options(), record);
  const std::string now = "2024-03-15 10:20:30.000";
  // clang-format off
  ExpectReceived({{"AIDSYSTEM", "7"}, {"AIDODDZIALU", "12"}, {"AIDTABELIFAKTURY", "4"},
                  {"AIDTABELIFAKTURYZEW", "4"}, {"AIDFAKTURYZEW", ""}, {"AIDTABELIFAKTURYWPLATY", "5"},
                  {"AIDTABELIFAKTURYWPLATYZEW", "0"}, {"AIDFAKTURYWPLATYZEW", ""}, {"ANUMERDOKZEW", ""},
                  {"AWERSJAZRODLA", "3"}, {"AIDHEAD", "-1"}, {"ADATADOKUMENTU", now}, {"AEXXID", "-1"},
                  {"AKWOTA", "0"}, {"AFORMA", "0"}, {"ANUMER", "0"}, {"ASUFIX", ""}, {"AOPIS", ""}, {"ASYNC", "1"},
                  {"ADATAWPISU", now}, {"AUSUNIETY", "0"}, {"AARC", "0"}, {"AIDTYPU", "0"}, {"ADATAWPLATY", now},
                  {"AOPERATOR", ""}, {"ANUMER_STR", ""}, {"ANUMERDOKFAKTURYZEW", ""}, {"AWPLATA", "0"},
                  {"AAKTUALIZUJWPLATE", "0"}, {"AOPCJE", "0"}});
  // clang-format on
}

// Text fields are again one character over their limit: 100, 50, 10, 121, 30 or 250.
TEST_F(WriterTest, PaymentEveryParameter) {
  fb::StoredProcedure& procedure = Spy("SP_IMPORTUJFAKWPLATY", "OID", &TDM::IBSPFW);
  TFakWplaty r;
  ResetPayment(r, kNow);
  r.AIDFAKTURYZEW = Repeat("f", 101);
  // The constant AIDTABELIFAKTURYWPLATY stays 5, while its ...ZEW partner comes from the record: 0
  // after the reset, 5 here.
  r.AIDTABELIFAKTURYWPLATYZEW = 5;
  r.AIDFAKTURYWPLATYZEW = Repeat("w", 101);
  r.ANUMERDOKZEW = Repeat("n", 51);
  r.AIDHEAD = 51;
  r.ADATADOKUMENTU = kDay;
  r.AEXXID = 52;
  r.AKWOTA = 99.99;
  r.AFORMA = 3;
  r.ANUMER = 2;
  r.ASUFIX = Repeat("s", 11);
  // Cut counts characters, so 251 two-byte ó become 250 ó rather than being cut mid-character.
  r.AOPIS = Repeat("ó", 251);
  r.ASYNC = 0;
  r.ADATAWPISU = kDay + 1;
  r.AUSUNIETY = 1;
  r.AARC = 1;
  r.AIDTYPU = 53;
  r.ADATAWPLATY = kDue;
  r.AOPERATOR = Repeat("o", 122);
  r.ANUMER_STR = Repeat("9", 31);
  r.ANUMERDOKFAKTURYZEW = Repeat("d", 51);
  r.AWPLATA = 150.5;
  r.AAKTUALIZUJWPLATE = 1;
  r.AOPCJE = 54;
  // The return value is ignored; only the parameters sent are compared.
  WritePayment(PaymentParams(procedure), 7, Options(), r);
  // clang-format off
  ExpectReceived({{"AIDSYSTEM", "7"}, {"AIDODDZIALU", "12"}, {"AIDTABELIFAKTURY", "4"},
                  {"AIDTABELIFAKTURYZEW", "4"}, {"AIDFAKTURYZEW", Repeat("f", 100)}, {"AIDTABELIFAKTURYWPLATY", "5"},
                  {"AIDTABELIFAKTURYWPLATYZEW", "5"}, {"AIDFAKTURYWPLATYZEW", Repeat("w", 100)},
                  {"ANUMERDOKZEW", Repeat("n", 50)}, {"AWERSJAZRODLA", "3"}, {"AIDHEAD", "51"},
                  {"ADATADOKUMENTU", "2024-02-29 00:00:00.000"}, {"AEXXID", "52"}, {"AKWOTA", "99.99"}, {"AFORMA", "3"},
                  {"ANUMER", "2"}, {"ASUFIX", Repeat("s", 10)}, {"AOPIS", Repeat("ó", 250)}, {"ASYNC", "0"},
                  {"ADATAWPISU", "2024-03-01 00:00:00.000"}, {"AUSUNIETY", "1"}, {"AARC", "1"}, {"AIDTYPU", "53"},
                  {"ADATAWPLATY", "2024-03-14 00:00:00.000"}, {"AOPERATOR", Repeat("o", 121)}, {"ANUMER_STR", Repeat("9", 30)},
                  {"ANUMERDOKFAKTURYZEW", Repeat("d", 50)}, {"AWPLATA", "150.5"}, {"AAKTUALIZUJWPLATE", "1"},
                  // clang-format on
                  {"AOPCJE", "54"}});
}

}  // namespace
}  // namespace zv
