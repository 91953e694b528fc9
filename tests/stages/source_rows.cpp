/*
 * Builds the SQL text that fills the source tables for the stage tests, and the options that make
 * a run read those rows. A row is a map from column name to SQL literal, so texts carry their
 * quotes. A test copies one of the full rows, changes one column through With, and turns the
 * result into a statement with Insert. Date columns hold the source's day numbers, which Day and
 * DaysAgo produce.
 */
#include "tests/stages/source_rows.h"

#include "platform/datetime.h"
#include "tests/support/analysed_period.h"
#include "tools/fppcs-dataset/dataset_generator.h"

namespace zv::test {

// Shifts EncodeDate's value by the day number of the zero date, so the zero date itself comes out
// as kZeroDayNumber.
int Day(int year, int month, int day) { return static_cast<int>(EncodeDate(year, month, day)) + kZeroDayNumber; }

// Goes through the dataset generator's own day-number conversion rather than Day.
int DaysAgo(int days_ago) { return dataset::FppDayNumber(Today() - days_ago); }

// Names and values come from the same pass over the map, so they stay paired, in the map's key
// order. For example, {{"B", "'x'"}, {"A", "1"}} gives "INSERT INTO T (A, B) VALUES (1, 'x');".
std::string Insert(const std::string& table, const Columns& columns) {
  std::string names, values;
  for (const auto& [name, value] : columns) {
    names += (names.empty() ? "" : ", ") + name;
    values += (values.empty() ? "" : ", ") + value;
  }
  return "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ");\n";
}

// Takes the columns by value, so the shared rows are never changed. A change replaces a column's
// literal, or adds a column the row lacks, such as a key.
Columns With(Columns columns, const Columns& changes) {
  for (const auto& [name, value] : changes) columns[name] = value;
  return columns;
}

// Has no M_KOD, so each test gives its own product code and no two rows share one.
const Columns kGoodsRow = {{"M_GRUPA", "'GR'"}, {"M_NAZWA", "'Towar'"}, {"M_CERTYFIKAT", "'C1'"}, {"M_JM", "'szt'"},
                           {"M_STAN", "5"},     {"M_STANMIN", "1"},     {"M_STANMAX", "9"},       {"M_CENA_D", "123"},
                           {"M_CENAZF", "50"},  {"M_CENAS1", "101"},    {"M_CENAS2", "102"},      {"M_CENAS3", "103"},
                           {"M_PO", "'23'"},    {"M_PO2", "'8'"},       {"M_FLAG1", "1"},         {"M_SWW", "'S.1'"}};

const Columns kContractorRow = {{"K_GRUPA", "'GR'"},       {"K_NAZWA1", "'Firma'"},     {"K_NAZWA2", "'Druga'"},
                                {"K_ADRES1", "'Polna 1'"}, {"K_ADRES2", "'lok. 2'"},    {"K_KODPOCZTOWY", "'00-001'"},
                                {"K_MIASTO", "'Łódź'"},    {"K_TEL", "'42 123'"},       {"K_FAX", "'42 124'"},
                                {"K_TYTUL", "'Pan'"},      {"K_OSOBA", "'Jan Nowak'"},  {"K_UPUST", "5"},
                                {"K_LIMIT", "1000"},       {"K_PRZELEW", "14"},         {"K_KREDYT", "500"},
                                {"K_CENY", "'II'"},        {"K_NIP", "'123-456-78-90'"}};

// Dated 5 January 2024, with payment due 14 days later, on 19 January. Buyer and recipient are
// both K1, the contractor KnownParties inserts.
Columns SalesHeader(int id) {
  return {{"H_ID", std::to_string(id)},
          {"H_TYP", "1"},
          {"H_ROK", "2024"},
          {"H_NUMER", "7"},
          {"H_SERIA", "'A'"},
          {"H_X", "''"},
          {"H_DOKUMENT", "'FV'"},
          {"H_DATA", std::to_string(Day(2024, 1, 5))},
          {"H_KON", "'K1'"},
          {"H_K_NAZWA1", "'Firma'"},
          {"H_K_NAZWA2", "'Jeden'"},
          {"H_K_ADRES1", "'Polna 1'"},
          {"H_K_KODP", "'00-001'"},
          {"H_K_MIASTO", "'Łódź'"},
          {"H_ZEZWOLENIE", "'Z'"},
          {"H_WAL_EXP", "'PLN'"},
          {"H_KURS_EXP", "1"},
          {"H_FX1", "1"},
          {"H_FX2", "2"},
          {"H_NIP", "'123'"},
          {"H_ODB", "'K1'"},
          {"H_O_NAZWA1", "'Odbiorca'"},
          {"H_O_NAZWA2", "'Drugi'"},
          {"H_O_ADRES1", "'Leśna 2'"},
          {"H_O_KODP", "'00-002'"},
          {"H_O_MIASTO", "'Kraków'"},
          {"H_O_ADRES2", "'lok. 3'"},
          {"H_OPIS", "'Opis'"},
          {"H_TOTAL", "100"},
          {"H_RABAT", "5"},
          {"H_VAT_R", "1"},
          {"H_RABATO", "'rabat'"},
          {"H_NARZUT", "2"},
          {"H_VAT_N", "1"},
          {"H_NARZUTO", "'narzut'"},
          {"H_VAT", "23"},
          {"H_ZAOKRAGLENIE", "0.01"},
          {"H_TERMIN", std::to_string(Day(2024, 1, 19))},
          {"H_ROZLICZONO", "0"},
          {"H_PLATNOSC", "3"},
          {"H_SUMAWPLAT", "50"},
          {"H_ROZNICE", "0"},
          {"H_NZWROT", "7"},
          {"H_RZWROT", "2023"},
          {"H_SZWROT", "'A'"},
          {"H_KP", "'KP'"},
          {"H_OTWARTA", "0"},
          {"H_USER", "'jan'"},
          {"H_FLAG1", "1"},
          {"H_TAG", "1"},
          {"H_DEK_ID", "1"},
          {"H_DEK_KOD", "'D'"},
          {"H_Y", "1"},
          {"H_Z", "1"}};
}

// Keeps every sales column but the type, the series and the date. Yesterday lies inside the 30
// days ConfigureWarehouseRun reads.
Columns WarehouseHeader(int id) {
  return With(SalesHeader(id), {{"H_TYP", "5"}, {"H_SERIA", "'PZ'"}, {"H_DATA", std::to_string(DaysAgo(1))}});
}

// day_number goes into E_DATA unchanged, so callers pass a value from Day or DaysAgo. The line
// names K1 and T1, the parties KnownParties inserts.
Columns DocumentLine(int document, int line, int type, int day_number) {
  return {{"E_ID", std::to_string(document)},
          {"E_LP", std::to_string(line)},
          {"E_DATA", std::to_string(day_number)},
          {"E_TYP", std::to_string(type)},
          {"E_KON", "'K1'"},
          {"E_KOD", "'T1'"},
          {"E_NAZWA", "'Towar'"},
          {"E_CECHA", "'cecha'"},
          {"E_ILE", "2"},
          {"E_JM", "'szt'"},
          {"E_OP", "'op'"},
          {"E_JM2", "'kg'"},
          {"E_CENAZ", "5"},
          {"E_CENA0", "9"},
          {"E_CENAW", "11"},
          {"E_CENAT", "10"},
          {"E_CENAF", "8"},
          {"E_WAL", "'PLN'"},
          {"E_GR", "'GR'"},
          {"E_POKWOTA", "1"},
          {"E_PODATEK", "'23'"},
          {"E_RECEPTURA", "3"}};
}

const Columns kNameLinesRow = {{"F_L1", "'Linia 1'"}, {"F_L2", "'Linia 2'"}, {"F_L3", "'Linia 3'"},
                               {"F_L4", "'Linia 4'"}, {"F_L5", "'Linia 5'"}, {"F_L6", "'Linia 6'"},
                               {"F_L7", "'Linia 7'"}, {"F_L8", "'Linia 8'"}, {"F_L9", "'Linia 9'"}};

// K1 and T1 are the codes that SalesHeader and DocumentLine refer to.
std::string KnownParties() {
  return Insert("KONTRAH", With(kContractorRow, {{"K_KOD", "'K1'"}})) +
         Insert("MATERIA", With(kGoodsRow, {{"M_KOD", "'T1'"}}));
}

// NazwaSkrotKon matches the SKROTNAZWY of kRetailContractorSql. SalesHeader's 5 January 2024 falls
// inside the period that starts in January 2024.
void ConfigureTradeRun(TOpcjeGImp& options) {
  options.ImportDokHandlowych = true;
  options.NazwaSkrotKon = "DETALICZNY";
  options.OkresAnalizy = MonthsBackTo(2024, 1);
  options.IdOddzialu = 4;
}

void ConfigureWarehouseRun(TOpcjeGImp& options) {
  options.ImportDokMagazynowych = true;
  // A negative period counts days back from today instead of months.
  options.OkresAnalizy = -30;
}

}  // namespace zv::test
