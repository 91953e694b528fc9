// Import runs of the contractors and their contact persons, driven as the CRM
// drives them: what the CRM hears, what the run log keeps and what the CRM
// database holds afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/text.h"
#include "tests/e2e/contractor_phase_lines.h"
#include "tests/e2e/import_run_fixture.h"

namespace zv::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Lt;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;

constexpr std::int32_t kContractorsAndContacts = import_bit::kContractors | import_bit::kContacts;
bool IsRowLine(const std::string& line) {
  return line.starts_with("KH ") || line.starts_with("KO ") || line.starts_with("ODRZUT: ");
}

class ContractorsRun : public ImportRunTest {
 protected:
  // The status lines up to the run's before-hook.
  std::vector<std::string> Head() const {
    return Joined({Header(), {"Połączenie testowe ok."}, Settings(), {"Before: 0 "}});
  }
  // The phase's lines up to its first row.
  static std::vector<std::string> Opening(int rows, bool contacts = true) {
    std::vector<std::string> lines = ContractorPhaseLines({.rows = rows, .contacts_enabled = contacts});
    lines.erase(std::find(lines.begin(), lines.end(), "  - przetwarzanie danych") + 1, lines.end());
    return lines;
  }
  // Without the speed line, which a phase of a few rows may leave out.
  std::vector<std::string> Statuses() const { return WithoutRates(Masked(Texts("status"))); }

  // The source codes as the CRM keeps them: trimmed and upper-cased; a blank
  // code is no contractor.
  std::vector<std::string> SourceCodes() {
    std::set<std::string> codes;
    for (const auto& code : SourceColumn("SELECT K_KOD FROM KONTRAH")) {
      const std::string key = text::UpperCase(text::Trim(code));
      if (!key.empty()) codes.insert(key);
    }
    return {codes.begin(), codes.end()};
  }
  // "code|contact name" of every source row with a person or a phone.
  std::vector<std::string> SourceContacts() {
    std::vector<std::string> contacts;
    const auto rows =
        SourceColumn("SELECT K_KOD || char(9) || coalesce(K_OSOBA, '') || char(9) || coalesce(K_TEL, '') FROM KONTRAH");
    for (const auto& row : rows) {
      const auto first = row.find('\t'), second = row.find('\t', first + 1);
      const std::string code = text::UpperCase(text::Trim(row.substr(0, first)));
      const std::string person = row.substr(first + 1, second - first - 1), phone = row.substr(second + 1);
      if (code.empty() || (person.empty() && phone.empty())) continue;
      contacts.push_back(code + "|" + (person.empty() ? "BIURO" : text::UpperCase(person)));
    }
    std::sort(contacts.begin(), contacts.end());
    return contacts;
  }
  int SourceRows() { return std::stoi(SourceColumn("SELECT count(*) FROM KONTRAH WHERE trim(K_KOD) <> ''").at(0)); }

  // Sorted here: the database sorts in its own code page.
  std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  std::vector<std::string> CrmCodes() { return Sorted(db_.Column("SELECT SKROTNAZWY FROM KONTRAHENT")); }
  std::vector<std::string> CrmContacts() {
    return Sorted(db_.Column(
        "SELECT K.SKROTNAZWY || '|' || O.KONTAKT FROM KONTAKTY O JOIN KONTRAHENT K ON K.ID = O.IDKONTRAHENTA"));
  }
  // Every key-map row of a contractor, tied to the contractor of its code.
  std::vector<std::string> KeyMap() {
    return Sorted(
        db_.Column("SELECT M.IDOUT || '|' || M.NUMERDOK || '|' || M.IDSYSTEMOUT || '|' || M.IDTABELIOUT || '|' ||"
                   " M.WERSJAZRODLA || '|' || TRIM(IIF(K.SKROTNAZWY = M.IDOUT, 'ok', 'inny')) FROM IMPEKSP M"
                   " LEFT JOIN KONTRAHENT K ON K.ID = M.IDLICZ WHERE M.IDTABELI = 25"));
  }
  // The detail lines the CRM's rows call for when every row has `action`.
  std::vector<std::string> RowLines(const std::string& contractor_action, const std::string& contact_action) {
    std::vector<std::string> lines;
    for (const auto& row : db_.Column("SELECT PELNANAZWA || ' ' || ID || ' ' || SKROTNAZWY FROM KONTRAHENT"))
      lines.push_back("KH " + contractor_action + " " + row);
    for (const auto& row : db_.Column("SELECT KONTAKT || ' ' || ID FROM KONTAKTY"))
      lines.push_back("KO " + contact_action + ": " + row);
    return lines;
  }
  std::vector<std::string> HookCalls() { return db_.Column("SELECT NAME FROM TEST_HOOK_CALLS ORDER BY ID"); }
  // The CRM's contractors and contact persons with everything an import may change.
  std::vector<std::string> CrmState() {
    auto state = db_.Column(
        "SELECT ID || '|' || SKROTNAZWY || '|' || PELNANAZWA || '|' || COALESCE(DATAMODYFIKACJI, '-') || '|' ||"
        " DATAWPISU || '|' || TELEFON1 FROM KONTRAHENT ORDER BY ID");
    for (const auto& row : db_.Column("SELECT ID || '|' || KONTAKT || '|' || COALESCE(DATAMODYFIKACJI, '-') || '|' ||"
                                      " TELEFON1 FROM KONTAKTY ORDER BY ID"))
      state.push_back(row);
    for (const auto& row : KeyMap()) state.push_back(row);
    return state;
  }
  // A second run needs a configuration naming the stand-in as it runs now.
  void Reconfigure(std::int32_t import_options, std::int32_t update_options = 0) {
    Sql("DELETE FROM KONFIMPORT");
    Configure(true, import_options);
    Sql("UPDATE KONFIMPORT SET OPCJEAKTUALIZACJI = " + std::to_string(update_options));
  }
};

// The first run adds every contractor, a contact person for each with a
// person or a phone, and their key-map rows; a blank code is left out, an
// apostrophe in a code goes through.
TEST_F(ContractorsRun, FirstRunAddsEveryContractorAndContactPerson) {
  SourceSql("INSERT INTO KONTRAH (K_KOD, K_NAZWA1, K_TEL) VALUES ('   ', 'Bez kodu', '42 000')");
  Configure(true, kContractorsAndContacts);
  ASSERT_THAT(SourceColumn("SELECT K_KOD FROM KONTRAH WHERE K_KOD LIKE '%''%'"), Contains("O'ŻAK"));
  EXPECT_EQ(Run(), 0) << Output();
  const int rows = SourceRows();
  const auto codes = SourceCodes();
  const auto contacts = SourceContacts();
  ASSERT_EQ(codes.size(), static_cast<std::size_t>(rows)) << "the dataset should have no two rows of one code";
  const auto phase = ContractorPhaseLines(
      {.rows = rows, .contractors = {.added = rows}, .contacts = {.added = static_cast<int>(contacts.size())}});
  EXPECT_EQ(Statuses(), AsSent(Joined({Head(), phase, kSnapshot, kCompleted})));
  EXPECT_THAT(Texts("phase"), ElementsAre("503 contractors", "0 all phases done"));
  EXPECT_THAT(Texts("error"), IsEmpty());
  EXPECT_THAT(Texts("rejection"), IsEmpty());
  EXPECT_THAT(Texts("end"), ElementsAre("0"));

  EXPECT_EQ(CrmCodes(), codes);
  EXPECT_THAT(CrmCodes(), Contains("O'ŻAK"));
  EXPECT_EQ(CrmContacts(), contacts);
  std::vector<std::string> key_map;
  for (const auto& code : codes) key_map.push_back(code + "|" + code + "|7|25|3|ok");
  EXPECT_EQ(KeyMap(), Sorted(key_map));
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I", "SP_ON_BEFORE_I_KONTRAHENT", "SP_ON_BEFORE_I_KONTAKTY",
                                       "SP_ON_AFTER_I_KONTRAHENT", "SP_ON_AFTER_I_KONTAKTY", "SP_ON_AFTER_I"));

  // The log names every row; the rows come in the source's order.
  auto log = WithoutRates(FinalLogLines(LogDir()));
  std::vector<std::string> row_lines;
  for (const auto& line : log)
    if (IsRowLine(line)) row_lines.push_back(line);
  EXPECT_THAT(row_lines, UnorderedElementsAreArray(RowLines("DOD", "DOD")));
  std::erase_if(log, IsRowLine);
  auto phase_in_log = FileLines(phase);
  phase_in_log.insert(phase_in_log.begin() + 1, "Akcja Knt_Nazwa id Knt_KntId");
  EXPECT_EQ(log, Joined({Head(), phase_in_log, kSnapshot, kCompleted}));
}

// The same data again changes nothing, even with every update option on.
TEST_F(ContractorsRun, SecondRunOverTheSameDataFindsEveryRowUnchanged) {
  Configure(true, kContractorsAndContacts);
  ASSERT_EQ(Run(), 0) << Output();
  const auto before = CrmState();
  const int rows = SourceRows();
  const int contacts = static_cast<int>(SourceContacts().size());
  // All contractor data, phones and addresses, limit, NIP/REGON; all contact data, phones, position, NIP/PESEL.
  Reconfigure(kContractorsAndContacts, 0x1007 | 0x400 | 0x800 | 0x4000 | 0x8000);
  EXPECT_EQ(Run(), 0) << Output();
  const auto phase =
      ContractorPhaseLines({.rows = rows, .contractors = {.unchanged = rows}, .contacts = {.unchanged = contacts}});
  EXPECT_EQ(Statuses(), AsSent(Joined({Head(), phase, kSnapshot, kCompleted})));
  EXPECT_EQ(CrmState(), before);
  std::vector<std::string> row_lines;
  for (const auto& line : FinalLogLines(LogDir()))
    if (IsRowLine(line)) row_lines.push_back(line);
  EXPECT_THAT(row_lines, UnorderedElementsAreArray(RowLines("STA", "STA")));
}

TEST_F(ContractorsRun, ChangeAtTheSourceShowsAsUpdated) {
  Configure(true, kContractorsAndContacts);
  ASSERT_EQ(Run(), 0) << Output();
  const std::string code = SourceColumn("SELECT K_KOD FROM KONTRAH WHERE coalesce(K_OSOBA, '') <> '' LIMIT 1").at(0);
  SourceSql("UPDATE KONTRAH SET K_TEL = '42 999 99 99' WHERE K_KOD = '" + text::ReplaceAll(code, "'", "''") + "'");
  const int rows = SourceRows();
  const int contacts = static_cast<int>(SourceContacts().size());
  // Phones and addresses of contractors and of contact persons may change.
  Reconfigure(kContractorsAndContacts, 0x2 | 0x800);
  EXPECT_EQ(Run(), 0) << Output();
  const auto phase = ContractorPhaseLines({.rows = rows,
                                           .contractors = {.unchanged = rows - 1, .updated = 1},
                                           .contacts = {.unchanged = contacts - 1, .updated = 1}});
  EXPECT_EQ(Statuses(), AsSent(Joined({Head(), phase, kSnapshot, kCompleted})));
  const std::string key = text::UpperCase(text::Trim(code));
  EXPECT_THAT(db_.Column("SELECT SKROTNAZWY || '|' || TELEFON1 FROM KONTRAHENT WHERE DATAMODYFIKACJI IS NOT NULL"),
              ElementsAre(key + "|42 999 99 99"));
  EXPECT_THAT(db_.Column("SELECT K.SKROTNAZWY || '|' || O.TELEFON1 FROM KONTAKTY O JOIN KONTRAHENT K"
                         " ON K.ID = O.IDKONTRAHENTA WHERE O.DATAMODYFIKACJI IS NOT NULL"),
              ElementsAre(key + "|42 999 99 99"));
  const auto log = FinalLogLines(LogDir());
  const std::string id =
      db_.Column("SELECT ID FROM KONTRAHENT WHERE SKROTNAZWY = '" + text::ReplaceAll(key, "'", "''") + "'").at(0);
  const std::string name = db_.Column("SELECT PELNANAZWA FROM KONTRAHENT WHERE ID = " + id).at(0);
  const std::string person = db_.Column("SELECT KONTAKT || ' ' || ID FROM KONTAKTY WHERE IDKONTRAHENTA = " + id).at(0);
  EXPECT_THAT(log, Contains("KH AKT " + name + " " + id + " " + key));
  EXPECT_THAT(log, Contains("KO AKT: " + person));
}

// One run whose rows meet every answer the CRM's procedures give: added, a
// contractor found through its key with nothing allowed to change, too many
// matches, a short name taken, a contact person named twice, and codes the
// stage does not know (TEST_AKCJE).
TEST_F(ContractorsRun, EachActionCodeHasItsCounterDetailAndRejection) {
  SourceSql(
      "DELETE FROM KONTRAH;\n"
      "INSERT INTO KONTRAH (K_KOD, K_NAZWA1, K_OSOBA, K_TEL) VALUES ('Nowy', 'Nowy', 'Ewa Nowa', '1');\n"
      "INSERT INTO KONTRAH (K_KOD, K_NAZWA1, K_NIP) VALUES ('GAMMA', 'Gamma', '555 555 55 55');\n"
      "INSERT INTO KONTRAH (K_KOD, K_NAZWA1) VALUES ('ZAJETY', 'Zajęty');\n"
      "INSERT INTO KONTRAH (K_KOD, K_NAZWA1, K_OSOBA) VALUES ('ZNANY', 'Znany', 'Anna Nowak');\n"
      "INSERT INTO KONTRAH (K_KOD, K_NAZWA1, K_OSOBA) VALUES ('INNY2', 'Inny', 'Osoba Dwa');\n"
      "INSERT INTO KONTRAH (K_KOD, K_NAZWA1) VALUES ('INNY256', 'Inny 256');\n");
  Sql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA, NIP) VALUES (101, 'G1', 'GAMMA 1', '5555555555')");
  Sql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA, NIP) VALUES (102, 'G2', 'GAMMA 2', '555-555-55-55')");
  Sql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA) VALUES (103, 'ZAJETY', 'Ktoś inny')");
  Sql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA) VALUES (300, 'ZNANY', 'ZNANY')");
  Sql("INSERT INTO IMPEKSP (IDTABELI, IDLICZ, IDOUT, IDSYSTEMOUT, IDTABELIOUT, WERSJAZRODLA, NUMERDOK)"
      " VALUES (25, 300, 'ZNANY', 7, 25, 3, 'ZNANY')");
  Sql("INSERT INTO KONTAKTY (ID, IDKONTRAHENTA, KONTAKT) VALUES (400, 300, 'ANNA NOWAK')");
  Sql("INSERT INTO KONTAKTY (ID, IDKONTRAHENTA, KONTAKT) VALUES (401, 300, 'Anna Nowak')");
  Sql("INSERT INTO TEST_AKCJE (NAZWA, KLUCZ, OAKCJA) VALUES ('SP_IMPORTUJKONTRAHENTA', 'INNY2', 2)");
  Sql("INSERT INTO TEST_AKCJE (NAZWA, KLUCZ, OAKCJA) VALUES ('SP_IMPORTKONTAKTY', 'OSOBA DWA', 3)");
  Sql("INSERT INTO TEST_AKCJE (NAZWA, KLUCZ, OAKCJA) VALUES ('SP_IMPORTUJKONTRAHENTA', 'INNY256', 256)");
  Configure(true, kContractorsAndContacts | (1 << 9));  // matching by NIP
  EXPECT_EQ(Run(), 0) << Output();

  const auto phase =
      ContractorPhaseLines({.rows = 6,
                            .contractors = {.added = 2, .unchanged = 1, .too_many_matches = 1, .short_name_taken = 1},
                            .contacts = {.added = 1, .rejected = 1},
                            .matching_modes = {"NIP"}});
  EXPECT_EQ(Statuses(), AsSent(Joined({Head(), phase, kSnapshot, kCompleted})));
  const std::vector<std::string> rejections = {"Odpowiada za dużo rekordów: GAMMA/GAMMA/555 555 55 55",
                                               "Inny kontrahent ma ten sam skrót: ZAJĘTY Knt_Kod:ZAJETY"};
  EXPECT_THAT(Texts("rejection"), UnorderedElementsAreArray(rejections));
  const auto id = [&](const std::string& code) {
    return db_.Column("SELECT ID FROM KONTRAHENT WHERE SKROTNAZWY = '" + code + "'").at(0);
  };
  const std::string new_contact = db_.Column("SELECT ID FROM KONTAKTY WHERE KONTAKT = 'EWA NOWA'").at(0);
  std::vector<std::string> row_lines;
  for (const auto& line : FinalLogLines(LogDir()))
    if (IsRowLine(line)) row_lines.push_back(line);
  EXPECT_THAT(row_lines,
              UnorderedElementsAreArray(std::vector<std::string>{
                  "KH DOD NOWY " + id("NOWY") + " NOWY", "KO DOD: EWA NOWA " + new_contact, "KH BLD GAMMA -1 GAMMA",
                  "ODRZUT: " + rejections[0], "KH SKR ZAJĘTY Knt_Kod:ZAJETY", "ODRZUT: " + rejections[1],
                  "KH STA ZNANY 300 ZNANY", "KO BLD: ANNA NOWAK", "KH DOD INNY 256 " + id("INNY256") + " INNY256"}));
  // Code 2 counts nothing, but the contractor came back with its id: it has
  // its contact person (whose code 3 counts nothing either).
  EXPECT_THAT(db_.Column("SELECT K.SKROTNAZWY || '|' || O.KONTAKT FROM KONTAKTY O JOIN KONTRAHENT K"
                         " ON K.ID = O.IDKONTRAHENTA WHERE K.SKROTNAZWY STARTING WITH 'INNY'"),
              ElementsAre("INNY2|OSOBA DWA"));
  EXPECT_THAT(CrmCodes(), ElementsAre("G1", "G2", "INNY2", "INNY256", "NOWY", "ZAJETY", "ZNANY"));
}

TEST_F(ContractorsRun, AddingForbiddenRejectsEveryNewContractor) {
  SourceSql(
      "DELETE FROM KONTRAH;\n"
      "INSERT INTO KONTRAH (K_KOD, K_NAZWA1, K_NAZWA2, K_OSOBA) VALUES ('nowy', 'Nowy', 'Handel', 'Ewa');\n");
  Configure(true, kContractorsAndContacts | (1 << 13));
  EXPECT_EQ(Run(), 0) << Output();
  const auto phase = ContractorPhaseLines({.rows = 1});
  EXPECT_EQ(Statuses(), AsSent(Joined({Head(), phase, kSnapshot, kCompleted})));
  EXPECT_THAT(Texts("rejection"), ElementsAre("Opcje nie pozwalają na dodanie kontrahenta NOWY HANDEL NOWY"));
  std::vector<std::string> row_lines;
  for (const auto& line : FinalLogLines(LogDir()))
    if (IsRowLine(line)) row_lines.push_back(line);
  EXPECT_THAT(row_lines, ElementsAre("KH BLD NOWY HANDELNOWY",
                                     "ODRZUT: Opcje nie pozwalają na dodanie kontrahenta NOWY HANDEL NOWY"));
  EXPECT_THAT(CrmCodes(), IsEmpty());
  EXPECT_THAT(db_.Column("SELECT ID FROM KONTAKTY"), IsEmpty());
}

// The stop request arrives while the CRM hears a rejection: the run stops
// before the next row, keeps what it wrote and prints no summary.
TEST_F(ContractorsRun, StopBetweenRowsKeepsTheWrittenRowsAndLeavesNoSummary) {
  Sql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA) VALUES (900, 'O''ŻAK', 'Ktoś inny')");
  Configure(true, kContractorsAndContacts);
  EXPECT_EQ(Run({"--stop-on-rejection", "Inny kontrahent ma ten sam skrót: "}), 1) << Output();
  const int rows = SourceRows();
  const auto snapshot = Joined({Head(), Opening(rows), kSnapshot});
  EXPECT_EQ(Statuses(), AsSent(Joined({snapshot, kInterrupted})));
  EXPECT_THAT(Texts("sent"), Contains("0x404 result 0"));
  EXPECT_THAT(Texts("phase"), ElementsAre("503 contractors", "0 all phases done"));
  EXPECT_THAT(Texts("end"), ElementsAre("1"));
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I", "SP_ON_BEFORE_I_KONTRAHENT", "SP_ON_BEFORE_I_KONTAKTY"));
  // What was written before the stop was committed, and nothing after it.
  std::vector<std::string> added;
  for (const auto& line : FinalLogLines(LogDir()))
    if (line.starts_with("KH DOD ")) added.push_back(line);
  // A line ends in the id and the code, which may hold spaces itself.
  auto written = db_.Column("SELECT ID || ' ' || SKROTNAZWY FROM KONTRAHENT WHERE ID <> 900 ORDER BY SKROTNAZWY");
  EXPECT_EQ(written.size(), added.size());
  for (const std::string& id_and_code : written)
    EXPECT_TRUE(std::any_of(added.begin(), added.end(), [&](const std::string& line) {
      return line.ends_with(" " + id_and_code);
    })) << id_and_code;
  EXPECT_THAT(written.size(), Lt(static_cast<std::size_t>(rows - 1)));
  // The snapshot of an interrupted run stays beside the final log.
  auto final_log = FinalLogLines(LogDir());
  final_log.resize(final_log.size() - kInterrupted.size());
  EXPECT_EQ(Masked(ReadCrLfLines(LogDir() / "FPPCS_PRACUJE.log")), final_log);
}

struct HookCase {
  const char* name;
  const char* hook;
  bool skips;
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

class ContractorHooks : public ContractorsRun, public testing::WithParamInterface<HookCase> {};

// Bit 0 of the contractors' before-hook skips the phase; the contact
// persons' before-hook is only heard.
TEST_P(ContractorHooks, OnlyTheContractorsBeforeHookSkips) {
  const HookCase& c = GetParam();
  Sql(fmt::format("INSERT INTO TEST_HOOKS (NAME, ORESULT, OMESSAGE) VALUES ('{}', 1, 'Pomiń')", c.hook));
  Configure(false, kContractorsAndContacts);
  EXPECT_EQ(Run(), 0) << Output();
  if (c.skips) {
    EXPECT_EQ(Statuses(), AsSent(Joined({Head(),
                                         {"Import kontrahentów i osób kontaktowych...", "Before: 1 Pomiń", "After: 0 ",
                                          "After: 0 ", ContractorSummary({}), ContactSummary({})},
                                         kSnapshot,
                                         kCompleted})));
    EXPECT_THAT(CrmCodes(), IsEmpty());
    EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I", "SP_ON_BEFORE_I_KONTRAHENT", "SP_ON_AFTER_I_KONTRAHENT",
                                         "SP_ON_AFTER_I_KONTAKTY", "SP_ON_AFTER_I"));
  } else {
    EXPECT_THAT(Statuses(), Contains("Before: 1 Pomiń"));
    EXPECT_EQ(CrmCodes(), SourceCodes());
    EXPECT_EQ(CrmContacts(), SourceContacts());
  }
}

INSTANTIATE_TEST_SUITE_P(Hooks, ContractorHooks,
                         testing::Values(HookCase{"Contractors", "SP_ON_BEFORE_I_KONTRAHENT", true},
                                         HookCase{"ContactPersons", "SP_ON_BEFORE_I_KONTAKTY", false}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Without the contact-person option: no contact person and no before-hook of
// theirs, but their after-hook; every matching mode named.
TEST_F(ContractorsRun, WithoutContactPersonsAndWithEveryMatchingMode) {
  Configure(true, import_bit::kContractors | (0x1F << 8));
  EXPECT_EQ(Run(), 0) << Output();
  const auto statuses = Statuses();
  const auto title = std::find(statuses.begin(), statuses.end(), "Sposób łączenia:");
  ASSERT_NE(title, statuses.end());
  EXPECT_THAT(std::vector(statuses.begin() + static_cast<long>(Head().size()), title + 6),
              ElementsAre("Import kontrahentów i osób kontaktowych...", "Before: 0 ", "Sposób łączenia:", "NIP/SKROT",
                          "NIP", "SKRÓT", "NAZWA", "FAKT KLUCZ"));
  EXPECT_THAT(db_.Column("SELECT ID FROM KONTAKTY"), IsEmpty());
  EXPECT_THAT(CrmCodes(), Not(IsEmpty()));
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I", "SP_ON_BEFORE_I_KONTRAHENT", "SP_ON_AFTER_I_KONTRAHENT",
                                       "SP_ON_AFTER_I_KONTAKTY", "SP_ON_AFTER_I"));
  EXPECT_THAT(statuses, Contains(ContactSummary({})));
}

// An error in a row undoes the phase's uncommitted rows and ends the run.
TEST_F(ContractorsRun, ErrorInARowEndsTheRunWithTheRowNamed) {
  SourceSql("UPDATE KONTRAH SET K_NIP = '12''34' WHERE K_KOD = 'O''ŻAK'");
  Sql("CREATE TRIGGER T_ZEPSUTY FOR KONTRAHENT BEFORE INSERT AS\n"
      "BEGIN\n"
      "  IF (NEW.SKROTNAZWY = 'O''ŻAK') THEN EXCEPTION E_TEST_HOOK 'Zepsuty kontrahent';\n"
      "END");
  Configure(true, kContractorsAndContacts);
  EXPECT_EQ(Run(), 1) << Output();
  const std::string name =
      text::UpperCase(SourceColumn("SELECT trim(coalesce(K_NAZWA1, '') || ' ' || coalesce(K_NAZWA2, '')) FROM KONTRAH"
                                   " WHERE K_KOD = 'O''ŻAK'")
                          .at(0));
  const auto errors = Texts("error");
  ASSERT_THAT(errors, SizeIs(2));
  EXPECT_EQ(errors[0], "Wyjątek(1): \r\naKod: \r\nKod: O'ŻAK\r\nNazwa: " + name + "\r\nNIP: 12'34");
  EXPECT_THAT(errors[1], AllOf(StartsWith("335544517 - "), HasSubstr("Zepsuty kontrahent"), Not(HasSubstr("\n"))));
  EXPECT_EQ(Statuses(), AsSent(Joined({Head(), Opening(SourceRows()), kSnapshot, kInterrupted})));
  EXPECT_THAT(CrmCodes(), IsEmpty());
  EXPECT_THAT(db_.Column("SELECT ID FROM KONTAKTY"), IsEmpty());
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I", "SP_ON_BEFORE_I_KONTRAHENT", "SP_ON_BEFORE_I_KONTAKTY"));
}

// An error of a hook before the rows ends the run as well.
TEST_F(ContractorsRun, ErrorOfTheContactPersonsBeforeHookEndsTheRun) {
  Sql("INSERT INTO TEST_HOOKS (NAME, OMESSAGE, RAISE_ERROR) VALUES ('SP_ON_BEFORE_I_KONTAKTY', 'Błąd haka', 1)");
  Configure(true, kContractorsAndContacts);
  EXPECT_EQ(Run(), 1) << Output();
  const auto errors = Texts("error");
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], AllOf(StartsWith("Wyjątek(2): 335544517 - "), HasSubstr("Błąd haka")));
  EXPECT_EQ(
      Statuses(),
      AsSent(Joined({Head(), {"Import kontrahentów i osób kontaktowych...", "Before: 0 "}, kSnapshot, kInterrupted})));
  EXPECT_THAT(CrmCodes(), IsEmpty());
  // The before-hook of the contractors was committed by the phase's close.
  EXPECT_THAT(HookCalls(), ElementsAre("SP_ON_BEFORE_I", "SP_ON_BEFORE_I_KONTRAHENT"));
}

}  // namespace
}  // namespace zv::test
