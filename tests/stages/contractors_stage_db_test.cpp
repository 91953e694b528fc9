// The contractors stage on its own, against a CRM database and a stand-in
// serving the contractors each test gives: the single-contractor import that
// later phases call, and what the whole phase does row by row, on a stop
// request and on errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/control_messages.h"
#include "platform/datetime.h"
#include "platform/text.h"
#include "source/open_timed.h"
#include "stages/contractors.h"
#include "target/transaction_helpers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stage_call.h"
#include "tests/support/standin_server.h"
#include "tests/support/text_shape.h"

namespace zv {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// One KONTRAH row; what a test leaves out stays NULL or the value below.
struct SourceContractor {
  std::string kod{};
  std::string nazwa1{};
  std::string nazwa2{};
  std::string adres1 = "ul. Długa 5";
  std::string adres2{};
  std::string tel{};
  std::string fax{};
  std::string tytul{};
  std::string osoba{};
  std::string ceny = "II";
  std::string nip{};
  std::string grupa = " ODBIORCY ";
  std::string kodpocztowy = "90-001";
  std::string miasto = "Łódź";
  double limit = 1500.5;
  int przelew = 21;
};

std::string Quoted(const std::string& text) { return "'" + text::ReplaceAll(text, "'", "''") + "'"; }

std::string Rows(const std::vector<SourceContractor>& rows) {
  std::string sql;
  for (const SourceContractor& c : rows)
    sql += fmt::format(
        "INSERT INTO KONTRAH (K_KOD, K_GRUPA, K_NAZWA1, K_NAZWA2, K_ADRES1, K_ADRES2, K_KODPOCZTOWY, K_MIASTO, K_TEL,"
        " K_FAX, K_TYTUL, K_OSOBA, K_UPUST, K_LIMIT, K_PRZELEW, K_KREDYT, K_CENY, K_NIP) VALUES"
        " ({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0, {}, {}, 0, {}, {});\n",
        Quoted(c.kod), Quoted(c.grupa), Quoted(c.nazwa1), Quoted(c.nazwa2), Quoted(c.adres1), Quoted(c.adres2),
        Quoted(c.kodpocztowy), Quoted(c.miasto), Quoted(c.tel), Quoted(c.fax), Quoted(c.tytul), Quoted(c.osoba),
        c.limit, c.przelew, Quoted(c.ceny), Quoted(c.nip));
  return sql;
}

// The lines of the timed open of the whole table, with the times masked.
std::vector<std::string> OpenLines(int rows) {
  return {"  - otwieranie zapytania",
          "  <n> ms",
          "  - pobieranie danych",
          "  <n> ms",
          "  rekordów: " + std::to_string(rows),
          "  - przetwarzanie danych"};
}

// The lines without the speed line ("  250 dokumentów/s"), which a stage
// leaves out when no millisecond has passed.
std::vector<std::string> WithoutSpeedLine(std::vector<std::string> lines) {
  std::erase_if(lines, [](const std::string& line) {
    return line.starts_with("  ") && line.ends_with(" dokumentów/s") &&
           test::DigitShape(line.substr(2, line.size() - 2 - std::string_view(" dokumentów/s").size()))
                   .find_first_not_of('9') == std::string::npos;
  });
  return lines;
}

std::vector<std::string> MaskedMs(std::vector<std::string> lines) {
  for (auto& line : lines) line = test::MaskedElapsedLine(line);
  return lines;
}

// The stage called on its own by a never-resumed import thread, against a
// CRM database and a stand-in serving the given rows. The stage reads
// `options_`, which a test may change between calls; the thread keeps the
// options it was handed (detailed logging, the configuration key of the hooks).
class ContractorsStage : public testing::Test {
 protected:
  explicit ContractorsStage(const std::vector<SourceContractor>& rows) : ContractorsStage(Rows(rows)) {}
  explicit ContractorsStage(const std::string& source_sql)
      : source_(std::make_unique<test::StandinServer>(test::SourceDataset::Rows(source_sql))) {
    options_ = source_->Configuration();
    options_.IdKonfImport = 1;
    options_.LogSzczegolowy = true;
    options_.WersjaZrodla = 3;
    options_.IdOperatora = 1;
    options_.IdOddzialu = 1;
    options_.OpcjeImportu = (1 << 2) | (1 << 3);
    options_.ImportKontrahentow = true;
    options_.ImportKontaktow = true;
    call_ = std::make_unique<test::StageCall>(options_);
  }

  int Import(std::string_view code) {
    const StageContext& run = call_->Context();
    StageContext context{run.log, run.hooks, options_, run.cache, run.crm, run.source, run.run};
    return stages::ImportContractors(context, code);
  }
  fb::Transaction& Main() { return call_->Crm().Transaction(); }
  void CrmSql(const std::string& script) { call_->Sql(script); }
  std::vector<std::string> Committed(const std::string& sql) { return call_->Database().Column(sql); }
  std::vector<std::string> HookCalls() { return Committed("SELECT NAME FROM TEST_HOOK_CALLS ORDER BY ID"); }
  // What the CRM heard (an empty status line comes as " ") and the run log.
  std::vector<std::string> Statuses() { return call_->Texts(msg::kStatusLine); }
  std::vector<std::string> Rejections() { return call_->Texts(msg::kRejection); }
  std::vector<std::string> Errors() { return call_->Texts(msg::kErrorText); }
  const std::vector<std::string>& Log() { return call_->Thread().Lines(); }
  TImportCache& Cache() { return call_->Thread().ImportCache(); }
  bool Terminated() { return call_->Thread().Terminated(); }

  std::unique_ptr<test::StandinServer> source_;
  TOpcjeGImp options_;
  std::unique_ptr<test::StageCall> call_;
};

// ---------------------------------------------------------------------------
// One contractor for a later phase.

class SingleContractor : public ContractorsStage {
 protected:
  SingleContractor()
      : ContractorsStage({{.kod = "O'ŻAK", .nazwa1 = "Żak", .nazwa2 = "i Syn", .tel = "42 111", .osoba = "Jan Żak"},
                          {.kod = "NOWAK  ", .nazwa1 = "Nowak", .tel = "42 222"},
                          {.kod = "BEZTEL", .nazwa1 = "Bez telefonu"},
                          {.kod = "   ", .nazwa1 = "Bez kodu", .tel = "42 333"}}) {}
};

TEST_F(SingleContractor, ImportsItWithItsContactIntoTheCallersTransaction) {
  StartTrans(Main(), "caller");
  const int id = Import("o'żak");
  ASSERT_GT(id, 0);
  // Silent but for the hook of the contact persons.
  EXPECT_THAT(Statuses(), ElementsAre("Before: 0 "));
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I_KONTAKTY"));
  EXPECT_THAT(Errors(), IsEmpty());
  EXPECT_FALSE(Terminated());
  EXPECT_EQ(Cache().Lookup(CacheKind::kContractors, "O'ŻAK").value, id);
  // Nothing committed: the caller ends its unit of work.
  EXPECT_TRUE(Main().Active());
  EXPECT_THAT(Committed("SELECT ID FROM KONTRAHENT"), IsEmpty());
  CommitTrans(Main(), "caller");
  EXPECT_THAT(Committed("SELECT ID || ' ' || SKROTNAZWY || ' ' || PELNANAZWA FROM KONTRAHENT"),
              ElementsAre(fmt::format("{} O'ŻAK ŻAK I SYN", id)));
  EXPECT_THAT(Committed("SELECT IDKONTRAHENTA || ' ' || KONTAKT FROM KONTAKTY"),
              ElementsAre(fmt::format("{} JAN ŻAK", id)));
}

TEST_F(SingleContractor, AnswersFromTheCacheWithoutTouchingEitherDatabase) {
  Cache().Store(CacheKind::kContractors, "O'ŻAK", 77);
  Cache().Store(CacheKind::kContractors, "NOWAK", 78);
  EXPECT_EQ(Import("o'Żak"), 77);
  // The source ignores trailing blanks, and so does the look-up.
  EXPECT_EQ(Import("Nowak  "), 78);
  EXPECT_THAT(Log(), IsEmpty());
  EXPECT_THAT(HookCalls(), IsEmpty());
  EXPECT_FALSE(Main().Active());
  EXPECT_THAT(Committed("SELECT ID FROM KONTRAHENT"), IsEmpty());
}

TEST_F(SingleContractor, ImportsEachCodeOnceInARun) {
  StartTrans(Main(), "caller");
  const int id = Import("NOWAK");
  ASSERT_GT(id, 0);
  EXPECT_EQ(Import("nowak "), id);
  // The second call asked no hook: it never reached the CRM.
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I_KONTAKTY"));
  CommitTrans(Main(), "caller");
  EXPECT_THAT(Committed("SELECT COUNT(*) FROM KONTRAHENT"), ElementsAre("1"));
}

TEST_F(SingleContractor, GivesMinusOneForAnUnknownOrBlankCode) {
  StartTrans(Main(), "caller");
  EXPECT_EQ(Import("NIEZNANY"), -1);
  // A blank code names no contractor: no query, no hook, nothing written.
  EXPECT_EQ(Import("   "), -1);
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I_KONTAKTY"));
  CommitTrans(Main(), "caller");
  EXPECT_THAT(Committed("SELECT ID FROM KONTRAHENT"), IsEmpty());
  EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(SingleContractor, WritesNoContactWithoutPersonAndPhoneOrWithTheOptionOff) {
  StartTrans(Main(), "caller");
  EXPECT_GT(Import("BEZTEL"), 0);
  options_.ImportKontaktow = false;
  EXPECT_GT(Import("NOWAK"), 0);
  CommitTrans(Main(), "caller");
  EXPECT_THAT(Committed("SELECT COUNT(*) FROM KONTRAHENT"), ElementsAre("2"));
  EXPECT_THAT(Committed("SELECT KONTAKT FROM KONTAKTY"), IsEmpty());
  // Without the contact option no hook is asked at all.
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I_KONTAKTY"));
}

// A contractor the CRM refuses comes back as -1 and is asked for again.
TEST_F(SingleContractor, LeavesARefusedContractorUncachedAndWithoutContact) {
  CrmSql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA) VALUES (500, 'O''ŻAK', 'Inny Żak')");
  StartTrans(Main(), "caller");
  EXPECT_EQ(Import("O'ŻAK"), -1);
  EXPECT_FALSE(Cache().Lookup(CacheKind::kContractors, "O'ŻAK").found);
  EXPECT_THAT(Rejections(), ElementsAre("Inny kontrahent ma ten sam skrót: ŻAK I SYN Knt_Kod:O'ŻAK"));
  EXPECT_THAT(Log(), Contains("KH SKR ŻAK I SYN Knt_Kod:O'ŻAK"));
  EXPECT_EQ(Import("O'ŻAK"), -1);
  EXPECT_THAT(Log(), SizeIs(6));  // each call: hook line, detail line, rejection line
  CommitTrans(Main(), "caller");
  EXPECT_THAT(Committed("SELECT KONTAKT FROM KONTAKTY"), IsEmpty());
}

// The caller reads its own source result row by row while it imports.
TEST_F(SingleContractor, LeavesTheCallersOpenResultAsItWas) {
  SourceQuery& page = call_->PageQuery();
  page.SetSql("SELECT K_KOD FROM KONTRAH ORDER BY K_NAZWA1");
  OpenTimed(page, false, "", call_->Thread());
  std::vector<std::string> codes;
  StartTrans(Main(), "caller");
  for (; !page.Eof(); page.Next()) {
    const std::string code = page.FieldByName("K_KOD").AsString();
    codes.push_back(code);
    Import(code);
  }
  CommitTrans(Main(), "caller");
  EXPECT_THAT(codes, ElementsAre("   ", "BEZTEL", "NOWAK  ", "O'ŻAK"));
  EXPECT_THAT(Committed("SELECT SKROTNAZWY FROM KONTRAHENT ORDER BY SKROTNAZWY"),
              ElementsAre("BEZTEL", "NOWAK", "O'ŻAK"));
}

TEST_F(SingleContractor, EndsTheRunOnAnErrorAndUndoesTheCallersWork) {
  options_.ImportKontaktow = false;
  CrmSql(
      "CREATE TRIGGER T_ZEPSUTY FOR KONTRAHENT BEFORE INSERT AS\n"
      "BEGIN\n"
      "  IF (NEW.SKROTNAZWY = 'NOWAK') THEN EXCEPTION E_TEST_HOOK 'Zepsuty kontrahent';\n"
      "END");
  StartTrans(Main(), "caller");
  ASSERT_GT(Import("O'ŻAK"), 0);
  EXPECT_EQ(Import("nowak"), -1);
  EXPECT_TRUE(Terminated());
  ASSERT_THAT(Errors(), SizeIs(2));
  EXPECT_EQ(Errors()[0], "Wyjątek(1): \r\naKod: NOWAK\r\nKod: NOWAK\r\nNazwa: NOWAK\r\nNIP: ");
  EXPECT_THAT(Errors()[1], StartsWith("335544517 - "));
  EXPECT_THAT(Errors()[1], HasSubstr("Zepsuty kontrahent"));
  EXPECT_FALSE(Main().Active());
  EXPECT_THAT(Committed("SELECT ID FROM KONTRAHENT"), IsEmpty());
}

// The before-hook of the contact persons commits the main transaction, as
// every hook does: what the caller wrote before the call is committed with it.
TEST_F(SingleContractor, TheContactPersonsHookCommitsWhatTheCallerWroteBefore) {
  StartTrans(Main(), "caller");
  const int first = Import("O'ŻAK");
  ASSERT_GT(first, 0);
  EXPECT_THAT(Committed("SELECT SKROTNAZWY FROM KONTRAHENT"), IsEmpty());
  ASSERT_GT(Import("NOWAK"), 0);
  EXPECT_THAT(Committed("SELECT SKROTNAZWY FROM KONTRAHENT"), ElementsAre("O'ŻAK"));
  RollbackTrans(Main(), "caller");
  EXPECT_THAT(Committed("SELECT SKROTNAZWY FROM KONTRAHENT"), ElementsAre("O'ŻAK"));
}

// ---------------------------------------------------------------------------
// The whole phase.

class WholePhase : public ContractorsStage {
 protected:
  explicit WholePhase(const std::vector<SourceContractor>& rows) : ContractorsStage(rows) {}
};

class FilledRows : public WholePhase {
 protected:
  FilledRows()
      : WholePhase({
            // clang-format off
            {.kod = " acme ", .nazwa1 = "Acme", .nazwa2 = "sp. z o.o.", .adres1 = "ul. Długa 5/3", .tel = "42 111",
             .fax = "42 112", .tytul = "Pan", .osoba = "Jan Kowalski", .ceny = "ii", .nip = "12'3-45"},
            {.kod = "beta", .nazwa1 = "", .nazwa2 = "Beta\r\nHandel", .adres1 = "Rynek", .adres2 = "Główny 1",
             .tel = "42 222", .ceny = "III"},
            // clang-format on
            {.kod = "GAMMA", .nazwa1 = "Gamma", .adres1 = "al.Jana Pawła 12a", .ceny = "IV", .limit = 0, .przelew = 0},
        }) {}
};

TEST_F(FilledRows, FillEachContractorAndItsContactFromTheRow) {
  const TDateTime before = Now();
  EXPECT_EQ(Import(""), -1);
  EXPECT_THAT(Errors(), IsEmpty());
  EXPECT_THAT(
      Committed("SELECT SKROTNAZWY || '|' || PELNANAZWA || '|' || PODGRUPA || '|' || ADRES || '|' || ADRESDOM || '|' ||"
                " ADRESMIESZKANIE || '|' || MIASTO || '|' || KODPOCZTOWY || '|' || NIP || '|' || TELEFON1 || '|' ||"
                " FAX || '|' || GRUPACENOWA || '|' || IDFORMYPLATNOSCI || '|' || TERMINPLATNOSCI || '|' ||"
                " CAST(LIMITWARTOSC AS NUMERIC(9, 2)) || '|' || FIRMA || '|' || FAKTKLUCZ || '|' || REGON || '|' ||"
                " EMAIL FROM KONTRAHENT ORDER BY SKROTNAZWY"),
      ElementsAre("ACME|ACME SP. Z O.O.|ODBIORCY|Długa|5|3|Łódź|90-001|123-45|42 111|42 112|2|1|21|1500.50|-1|-1||",
                  "BETA|BETA HANDEL|ODBIORCY|Rynek Główny|1||Łódź|90-001||42 222||3|1|21|1500.50|-1|-1||",
                  "GAMMA|GAMMA|ODBIORCY|Jana Pawła|12a||Łódź|90-001||||0|1|0|0.00|-1|-1||"));
  call_->Database().ForEachRow("SELECT DATAWPISU FROM KONTRAHENT", [&](const fb::Query& row) {
    EXPECT_GE(row.Field(std::size_t{0}).AsDateTime(), before - 1.0 / 86400);
    EXPECT_LE(row.Field(std::size_t{0}).AsDateTime(), Now() + 1.0 / 86400);
  });
  // The person named, or the office for a phone alone; none without either.
  EXPECT_THAT(Committed("SELECT K.SKROTNAZWY || '|' || O.KONTAKT || '|' || O.STANOWISKO || '|' || O.TELEFON1 || '|' ||"
                        " O.FAX || '|' || O.ADRES || '|' || O.ADRESDOM || '|' || O.ADRESMIESZKANIE || '|' || O.MIASTO"
                        " || '|' || O.KODPOCZTOWY FROM KONTAKTY O JOIN KONTRAHENT K ON K.ID = O.IDKONTRAHENTA"
                        " ORDER BY K.SKROTNAZWY"),
              ElementsAre("ACME|JAN KOWALSKI|PAN|42 111|42 112|Długa|5|3|Łódź|90-001",
                          "BETA|BIURO||42 222||Rynek Główny|1||Łódź|90-001"));
  EXPECT_THAT(Committed("SELECT IDOUT || '|' || NUMERDOK FROM IMPEKSP WHERE IDTABELI = 25 ORDER BY IDOUT"),
              ElementsAre("ACME|ACME", "BETA|BETA", "GAMMA|GAMMA"));
  EXPECT_THAT(Cache().Lookup(CacheKind::kContractors, "acme").found, true);
  EXPECT_FALSE(Main().Active());
}

TEST_F(FilledRows, LogsEveryRowAndBothSummaries) {
  options_.OPCJE_SZUKACNIP = 1;
  options_.OPCJE_SZUKACNAZWA = 1;
  Import("");
  std::vector<std::string> head = {"Import kontrahentów i osób kontaktowych...",
                                   "Akcja Knt_Nazwa id Knt_KntId",
                                   "Before: 0 ",
                                   "Before: 0 ",
                                   "Sposób łączenia:",
                                   "NIP",
                                   "NAZWA"};
  for (const auto& line : OpenLines(3)) head.push_back(line);
  const std::vector<std::string> tail = {
      "After: 0 ", "After: 0 ",
      "  Kontrahenci:\r\n  Nowych: 3\r\n, starych: 0\r\n, zaktualizowanych: 0\r\n, błędnych, za dużo rekordów "
      "odpowiadających: 0\r\n, błędnych, inny kontrahent ma ten sam skrót: 0",
      "  Osoby kontaktowe\r\n  Nowych: 2\r\n, starych: 0\r\n, zaktualizowanych: 0\r\n, błędnych, za dużo rekordów "
      "odpowiadających: 0",
      ""};
  const auto ids = Committed("SELECT ID FROM KONTRAHENT ORDER BY SKROTNAZWY");
  const auto contacts = Committed("SELECT ID FROM KONTAKTY ORDER BY KONTAKT");
  ASSERT_THAT(ids, SizeIs(3));
  ASSERT_THAT(contacts, SizeIs(2));
  const std::vector<std::string> log = WithoutSpeedLine(MaskedMs(Log()));
  ASSERT_EQ(log.size(), head.size() + 5 + tail.size());
  EXPECT_EQ(std::vector(log.begin(), log.begin() + static_cast<long>(head.size())), head);
  // The source gives its rows in no set order.
  EXPECT_THAT(std::vector(log.begin() + static_cast<long>(head.size()), log.end() - static_cast<long>(tail.size())),
              UnorderedElementsAre("KH DOD ACME SP. Z O.O. " + ids[0] + " ACME", "KO DOD: JAN KOWALSKI " + contacts[1],
                                   "KH DOD BETA HANDEL " + ids[1] + " BETA", "KO DOD: BIURO " + contacts[0],
                                   "KH DOD GAMMA " + ids[2] + " GAMMA"));
  EXPECT_EQ(std::vector(log.end() - static_cast<long>(tail.size()), log.end()), tail);
  // The speed line comes before the closing empty line.
  const auto& full = Log();
  if (full.size() == log.size() + 1) {
    EXPECT_THAT(full[full.size() - 2], testing::MatchesRegex("  [0-9]+ dokumentów/s"));
  }
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I_KONTRAHENT", "SP_ON_BEFORE_I_KONTAKTY",
                                       "SP_ON_AFTER_I_KONTRAHENT", "SP_ON_AFTER_I_KONTAKTY"));
}

TEST_F(FilledRows, WithTheContactOptionOffWritesNoContactButStillCallsItsAfterHook) {
  options_.ImportKontaktow = false;
  Import("");
  EXPECT_THAT(Committed("SELECT COUNT(*) FROM KONTRAHENT"), ElementsAre("3"));
  EXPECT_THAT(Committed("SELECT KONTAKT FROM KONTAKTY"), IsEmpty());
  EXPECT_THAT(HookCalls(),
              ElementsAre("SP_ON_BEFORE_I_KONTRAHENT", "SP_ON_AFTER_I_KONTRAHENT", "SP_ON_AFTER_I_KONTAKTY"));
  EXPECT_THAT(Statuses(),
              Contains("  Osoby kontaktowe\r\n  Nowych: 0\r\n, starych: 0\r\n, zaktualizowanych: 0\r\n, błędnych, za "
                       "dużo rekordów odpowiadających: 0"));
}

TEST_F(FilledRows, DoesNothingWithTheContractorOptionOff) {
  options_.ImportKontrahentow = false;
  EXPECT_EQ(Import(""), -1);
  EXPECT_THAT(Log(), IsEmpty());
  EXPECT_THAT(HookCalls(), IsEmpty());
  // A later phase still gets its single contractor.
  StartTrans(Main(), "caller");
  EXPECT_GT(Import("GAMMA"), 0);
  CommitTrans(Main(), "caller");
}

TEST_F(FilledRows, NamesTheMatchingModesSwitchedOn) {
  struct ModesCase {
    std::int32_t TOpcjeGImp::*mode;
    const char* line;
  };
  const ModesCase modes[] = {{&TOpcjeGImp::OPCJE_SZUKACNIPSKROT, "NIP/SKROT"},
                             {&TOpcjeGImp::OPCJE_SZUKACNIP, "NIP"},
                             {&TOpcjeGImp::OPCJE_SZUKACSKROT, "SKRÓT"},
                             {&TOpcjeGImp::OPCJE_SZUKACNAZWA, "NAZWA"},
                             {&TOpcjeGImp::OPCJE_SZUKACFAKTKLUCZ, "FAKT KLUCZ"}};
  // Each alone, then all in their order; adding forbidden keeps the CRM empty.
  options_.OPCJE_NIEDODAJNOWEGO = 1;
  // The lines of the last call: after its title, up to the timed open.
  const auto lines_after_the_title = [&] {
    const auto s = Statuses();
    const auto title = std::find(s.rbegin(), s.rend(), "Sposób łączenia:").base();
    return std::vector<std::string>(title, std::find(title, s.end(), "  - otwieranie zapytania"));
  };
  for (const ModesCase& c : modes) {
    options_.*c.mode = 1;
    Import("");
    EXPECT_THAT(lines_after_the_title(), ElementsAre(c.line));
    options_.*c.mode = 0;
  }
  for (const ModesCase& c : modes) options_.*c.mode = 1;
  Import("");
  EXPECT_THAT(lines_after_the_title(), ElementsAre("NIP/SKROT", "NIP", "SKRÓT", "NAZWA", "FAKT KLUCZ"));
  // A value other than 1 is not "on".
  for (const ModesCase& c : modes) options_.*c.mode = 2;
  Import("");
  EXPECT_THAT(lines_after_the_title(), IsEmpty());
  EXPECT_THAT(Committed("SELECT ID FROM KONTRAHENT"), IsEmpty());
}

TEST_F(FilledRows, StopsBetweenRowsWithTheWrittenRowsCommittedAndNoSummary) {
  // The stop request comes while the first row is logged: that row is
  // finished, with its contact person, and the next is not begun. One call
  // per statement, where a row is logged before the next is read; in a pack
  // its lines come once the pack is sent (PairedRows stops inside a pack).
  const test::ScopedEnv one_call("ZEVAZAV_CALLS_PER_PACK", "1");
  call_->Thread().StopAfterDetails(2);  // the heading's detail line, then the first row's
  Import("");
  const auto written = Committed("SELECT SKROTNAZWY FROM KONTRAHENT");
  EXPECT_THAT(written, SizeIs(1));
  EXPECT_FALSE(Main().Active());
  std::vector<std::string> expected = {"Import kontrahentów i osób kontaktowych...", "Before: 0 ", "Before: 0 ",
                                       "Sposób łączenia:"};
  for (const auto& line : OpenLines(3)) expected.push_back(line);
  EXPECT_EQ(MaskedMs(Statuses()), expected);
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I_KONTRAHENT", "SP_ON_BEFORE_I_KONTAKTY"));
  EXPECT_THAT(Errors(), IsEmpty());
  for (const auto& code : written) EXPECT_TRUE(Cache().Lookup(CacheKind::kContractors, code).found) << code;
}

TEST_F(FilledRows, SkipsItsWorkWhenTheBeforeHookSaysSo) {
  CrmSql("INSERT INTO TEST_HOOKS (NAME, ORESULT, OMESSAGE) VALUES ('SP_ON_BEFORE_I_KONTRAHENT', 3, 'Pomiń')");
  Import("");
  EXPECT_THAT(Committed("SELECT ID FROM KONTRAHENT"), IsEmpty());
  EXPECT_THAT(WithoutSpeedLine(Statuses()),
              ElementsAre("Import kontrahentów i osób kontaktowych...", "Before: 3 Pomiń", "After: 0 ", "After: 0 ",
                          "  Kontrahenci:\r\n  Nowych: 0\r\n, starych: 0\r\n, zaktualizowanych: 0\r\n, błędnych, za "
                          "dużo rekordów odpowiadających: 0\r\n, błędnych, inny kontrahent ma ten sam skrót: 0",
                          "  Osoby kontaktowe\r\n  Nowych: 0\r\n, starych: 0\r\n, zaktualizowanych: 0\r\n, błędnych, "
                          "za dużo rekordów odpowiadających: 0"));
  EXPECT_THAT(HookCalls(),
              ElementsAre("SP_ON_BEFORE_I_KONTRAHENT", "SP_ON_AFTER_I_KONTRAHENT", "SP_ON_AFTER_I_KONTAKTY"));
}

TEST_F(FilledRows, GoesOnWhateverTheContactsBeforeHookSays) {
  CrmSql("INSERT INTO TEST_HOOKS (NAME, ORESULT, OMESSAGE) VALUES ('SP_ON_BEFORE_I_KONTAKTY', 1, 'Pomiń')");
  Import("");
  EXPECT_THAT(Committed("SELECT COUNT(*) FROM KONTAKTY"), ElementsAre("2"));
}

// An error of a hook before the rows: nothing of the stage to undo, and what
// the caller left in the main transaction is committed at the close.
TEST_F(FilledRows, ReportsAnErrorOfTheOpeningWithoutUndoing) {
  StartTrans(Main(), "earlier");
  ASSERT_GT(Import("GAMMA"), 0);
  CrmSql("INSERT INTO TEST_HOOKS (NAME, OMESSAGE, RAISE_ERROR) VALUES ('SP_ON_BEFORE_I_KONTRAHENT', 'Hak zawiódł', 1)");
  EXPECT_EQ(Import(""), -1);
  ASSERT_THAT(Errors(), SizeIs(1));
  EXPECT_THAT(Errors()[0], StartsWith("Wyjątek(2): 335544517 - "));
  EXPECT_THAT(Errors()[0], HasSubstr("Hak zawiódł"));
  EXPECT_TRUE(Terminated());
  EXPECT_FALSE(Main().Active());
  EXPECT_THAT(Committed("SELECT SKROTNAZWY FROM KONTRAHENT"), ElementsAre("GAMMA"));
  EXPECT_THAT(Statuses(), ElementsAre("Before: 0 ", "Import kontrahentów i osób kontaktowych..."));
}

// Codes a CRM may answer beyond those the stage knows count nothing; only
// the low 8 bits of a code are read. TEST_AKCJE makes the procedures answer them.
class ActionCodes : public WholePhase {
 protected:
  ActionCodes()
      : WholePhase({{.kod = "K0", .nazwa1 = "Zero", .osoba = "Osoba 0"},
                    {.kod = "K1", .nazwa1 = "Jeden", .osoba = "Osoba 1"},
                    {.kod = "K2", .nazwa1 = "Dwa", .osoba = "Osoba 2"},
                    {.kod = "K3", .nazwa1 = "Trzy", .osoba = "Osoba 3"},
                    {.kod = "K4", .nazwa1 = "Cztery", .osoba = "Osoba 4"},
                    {.kod = "K5", .nazwa1 = "Pięć", .osoba = "Osoba 5", .nip = "1'1"},
                    {.kod = "K6", .nazwa1 = "Sześć", .osoba = "Osoba 6"},
                    {.kod = "K7", .nazwa1 = "Siedem", .osoba = "Osoba 7"},
                    {.kod = "K8", .nazwa1 = "Osiem", .osoba = "Osoba 8"},
                    {.kod = "K256", .nazwa1 = "Dwieście", .osoba = "Osoba 256"},
                    {.kod = "KM1", .nazwa1 = "Minus", .osoba = "Osoba -1"}}) {
    for (const char* code : {"1", "2", "3", "4", "5", "6", "7", "8", "256", "-1"}) {
      const std::string key = std::string(code) == "-1" ? "KM1" : "K" + std::string(code);
      CrmSql(fmt::format("INSERT INTO TEST_AKCJE (NAZWA, KLUCZ, OAKCJA) VALUES ('SP_IMPORTUJKONTRAHENTA', '{}', {})",
                         key, code));
      CrmSql(fmt::format("INSERT INTO TEST_AKCJE (NAZWA, KLUCZ, OAKCJA) VALUES ('SP_IMPORTKONTAKTY', '{}', {})",
                         text::UpperCase("Osoba " + std::string(code)), code));
    }
  }
};

TEST_F(ActionCodes, EachCodeHasItsCounterDetailAndRejection) {
  Import("");
  EXPECT_THAT(Errors(), IsEmpty());
  std::map<std::string, std::string> ids;
  for (const auto& row : call_->Database().Rows("SELECT SKROTNAZWY, ID FROM KONTRAHENT")) ids[row[0]] = row[1];
  std::map<std::string, std::string> contact_ids;
  for (const auto& row : call_->Database().Rows("SELECT KONTAKT, ID FROM KONTAKTY")) contact_ids[row[0]] = row[1];
  ASSERT_THAT(ids, SizeIs(11));
  // Every contractor came back with an id, so each has its contact and cache entry.
  ASSERT_THAT(contact_ids, SizeIs(11));
  for (const auto& [code, id] : ids) EXPECT_EQ(std::to_string(Cache().Lookup(CacheKind::kContractors, code).value), id);
  std::vector<std::string> rows;
  for (const auto& line : Log())
    if (line.starts_with("KH ") || line.starts_with("KO ") || line.starts_with("ODRZUT: ")) rows.push_back(line);
  const auto contact = [&](const std::string& code) { return "OSOBA " + code + " " + contact_ids["OSOBA " + code]; };
  EXPECT_THAT(rows,
              UnorderedElementsAreArray(std::vector<std::string>{
                  "KH DOD ZERO " + ids["K0"] + " K0", "KO DOD: " + contact("0"), "KH AKT JEDEN " + ids["K1"] + " K1",
                  "KO AKT: " + contact("1"), "KH STA CZTERY " + ids["K4"] + " K4", "KO STA: " + contact("4"),
                  "KH BLD PIĘĆ -1 K5", "ODRZUT: Odpowiada za dużo rekordów: PIĘĆ/K5/1'1", "KO BLD: OSOBA 5",
                  "KH SKR SZEŚĆ Knt_Kod:K6", "ODRZUT: Inny kontrahent ma ten sam skrót: SZEŚĆ Knt_Kod:K6",
                  "KH BLD SIEDEMK7", "ODRZUT: Opcje nie pozwalają na dodanie kontrahenta SIEDEM K7",
                  // 256 is 0 in its low 8 bits: added.
                  "KH DOD DWIEŚCIE " + ids["K256"] + " K256", "KO DOD: " + contact("256")}));
  EXPECT_THAT(Rejections(), UnorderedElementsAre("Odpowiada za dużo rekordów: PIĘĆ/K5/1'1",
                                                 "Inny kontrahent ma ten sam skrót: SZEŚĆ Knt_Kod:K6",
                                                 "Opcje nie pozwalają na dodanie kontrahenta SIEDEM K7"));
  EXPECT_THAT(Statuses(),
              Contains("  Kontrahenci:\r\n  Nowych: 2\r\n, starych: 1\r\n, zaktualizowanych: 1\r\n, błędnych, za dużo "
                       "rekordów odpowiadających: 1\r\n, błędnych, inny kontrahent ma ten sam skrót: 1"));
  EXPECT_THAT(Statuses(), Contains("  Osoby kontaktowe\r\n  Nowych: 2\r\n, starych: 1\r\n, zaktualizowanych: "
                                   "1\r\n, błędnych, za dużo rekordów odpowiadających: 1"));
}

TEST_F(ActionCodes, SingleModeGivesTheIdWhateverTheCode) {
  StartTrans(Main(), "caller");
  for (const char* code : {"K2", "K5", "K7", "KM1"}) EXPECT_GT(Import(code), 0) << code;
  CommitTrans(Main(), "caller");
}

// A commit after every 2000 rows: an error in the 2001st undoes only that row.
class ManyRows : public ContractorsStage {
 protected:
  ManyRows()
      : ContractorsStage(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2001)\n"
            "INSERT INTO KONTRAH (K_KOD, K_NAZWA1, K_PRZELEW, K_LIMIT, K_NIP)\n"
            "  SELECT printf('K%05d', i), 'Firma ' || i, 7, 0, 'N' || i FROM n;\n") {}
};

TEST_F(ManyRows, CommitsEvery2000Rows) {
  options_.ImportKontaktow = false;
  CrmSql(
      "CREATE TRIGGER T_LIMIT FOR KONTRAHENT BEFORE INSERT AS\n"
      "BEGIN\n"
      "  IF (NEW.ID > 2000) THEN EXCEPTION E_TEST_HOOK 'Za dużo';\n"
      "END");
  Import("");
  EXPECT_THAT(Committed("SELECT COUNT(*) FROM KONTRAHENT"), ElementsAre("2000"));
  EXPECT_TRUE(Terminated());
  ASSERT_THAT(Errors(), SizeIs(2));
  EXPECT_THAT(Errors()[0], StartsWith("Wyjątek(1): \r\naKod: \r\nKod: K"));
  EXPECT_THAT(Errors()[0], HasSubstr("\r\nNazwa: FIRMA "));
  EXPECT_THAT(Errors()[0], HasSubstr("\r\nNIP: N"));
  EXPECT_THAT(Errors()[1], HasSubstr("Za dużo"));
  EXPECT_FALSE(Main().Active());
  // Stopped by the error: no summary, no after-hooks.
  EXPECT_THAT(Statuses(), testing::Each(testing::Not(HasSubstr("Kontrahenci:"))));
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I_KONTRAHENT"));
}

// ---------------------------------------------------------------------------
// Contractors with and without a contact person, whose calls go in pairs:
// the same rows, lines and commits whatever the pack's size.

class PairedRows : public ContractorsStage, public testing::WithParamInterface<const char*> {
 protected:
  // Every third contractor has neither person nor phone, so no contact.
  PairedRows()
      : ContractorsStage(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2010)\n"
            "INSERT INTO KONTRAH (K_KOD, K_NAZWA1, K_PRZELEW, K_LIMIT, K_NIP, K_OSOBA, K_TEL)\n"
            "  SELECT printf('K%05d', i), 'Firma ' || i, 7, 0, 'N' || i,\n"
            "    CASE WHEN i % 3 = 0 THEN '' ELSE 'Osoba ' || i END, CASE WHEN i % 3 = 0 THEN '' ELSE '42 ' || i END\n"
            "  FROM n;\n") {}

  static bool HasContact(int row) { return row % 3 != 0; }

  // The detail lines of rows 1 to n as one call per row writes them, with
  // the ids the CRM gave; each contact person is its own contractor's.
  std::vector<std::string> RowLines(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) {
      const std::string code = fmt::format("K{:05}", i);
      const std::string id = Committed("SELECT ID FROM KONTRAHENT WHERE SKROTNAZWY = '" + code + "'").at(0);
      lines.push_back(fmt::format("KH DOD FIRMA {} {} {}", i, id, code));
      if (!HasContact(i)) continue;
      const std::string contact =
          Committed(fmt::format("SELECT ID FROM KONTAKTY WHERE KONTAKT = 'OSOBA {}' AND IDKONTRAHENTA = {}", i, id))
              .at(0);
      lines.push_back(fmt::format("KO DOD: OSOBA {} {}", i, contact));
    }
    return lines;
  }

  std::vector<std::string> DetailLinesOfRows() {
    std::vector<std::string> lines;
    for (const std::string& line : Log())
      if (line.starts_with("KH ") || line.starts_with("KO ")) lines.push_back(line);
    return lines;
  }

  test::ScopedEnv calls_per_pack_{"ZEVAZAV_CALLS_PER_PACK", GetParam()};
};

TEST_P(PairedRows, StopRequestedInsideAPackEndsAfterTheRowsRead) {
  call_->Thread().StopAtCheck(6);  // five rows read
  Import("");
  EXPECT_THAT(Errors(), IsEmpty());
  EXPECT_EQ(Committed("SELECT COUNT(*) FROM KONTRAHENT"), std::vector<std::string>{"5"});
  EXPECT_EQ(Committed("SELECT COUNT(*) FROM KONTAKTY"), std::vector<std::string>{"4"});
  EXPECT_EQ(DetailLinesOfRows(), RowLines(5));
  EXPECT_FALSE(Main().Active());
  EXPECT_THAT(Statuses(), testing::Each(testing::Not(HasSubstr("Kontrahenci:"))));
}

TEST_P(PairedRows, AContactFailingAfterTheCommitUndoesOnlyItsOwnUnitOfWork) {
  CrmSql(
      "CREATE TRIGGER T_OSOBA FOR KONTAKTY BEFORE INSERT AS\n"
      "BEGIN\n"
      "  IF (NEW.KONTAKT = 'OSOBA 2002') THEN EXCEPTION E_TEST_HOOK 'Osoba zepsuta';\n"
      "END");
  Import("");
  EXPECT_TRUE(Terminated());
  ASSERT_THAT(Errors(), SizeIs(2));
  // The failing row is the contact's contractor, whose own call went well.
  EXPECT_THAT(Errors()[0], StartsWith("Wyjątek(1): \r\naKod: \r\nKod: K02002\r\nNazwa: FIRMA 2002\r\nNIP: N2002"));
  EXPECT_THAT(Errors()[1], HasSubstr("Osoba zepsuta"));
  // Committed at 2000 rows, with their contact persons; the rest undone.
  EXPECT_EQ(Committed("SELECT COUNT(*) FROM KONTRAHENT"), std::vector<std::string>{"2000"});
  EXPECT_EQ(Committed("SELECT COUNT(*) FROM KONTAKTY"), std::vector<std::string>{"1334"});
  EXPECT_FALSE(Main().Active());
  // Every row up to the failing one logged as it was written, the failing
  // contractor too, and nothing after it.
  std::vector<std::string> expected = RowLines(2000);
  const std::vector<std::string> lines = DetailLinesOfRows();
  ASSERT_EQ(lines.size(), expected.size() + 2);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
  EXPECT_THAT(lines[expected.size()], StartsWith("KH DOD FIRMA 2001 "));
  EXPECT_THAT(lines[expected.size() + 1], StartsWith("KH DOD FIRMA 2002 "));
}

INSTANTIATE_TEST_SUITE_P(CallsPerPack, PairedRows, testing::Values("1", "3", "32"),
                         [](const testing::TestParamInfo<const char*>& param_info) {
                           return std::string("by_") + param_info.param;
                         });

}  // namespace
}  // namespace zv
