// NULLs at the source, one column at a time: every nullable column of the
// tables a phase reads gets a row of its own holding NULL there, beside a twin
// row holding what a NULL reads as (the empty text, 0, the zero date) and a
// few ordinary rows. One run of the real import thread per phase; the CRM
// records the inputs of every call of its import procedures, so a row whose
// NULL was taken for anything but that value shows as a call unlike its twin's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/datetime.h"
#include "stages/key_map.h"
#include "tests/stages/source_rows.h"
#include "tests/support/analysed_period.h"
#include "tests/support/recorded_calls.h"
#include "tests/support/sqlite_reader.h"
#include "tests/support/stage_run.h"
#include "tests/support/temp_dir.h"
#include "tools/fppcs-dataset/dataset_generator.h"
#include "tools/fppcs-dataset/sqlite_writer.h"

namespace zv {
namespace {

using ::testing::IsEmpty;

using test::Columns;
using test::Day;
using test::Insert;
using test::With;

// A nullable column of a source table, as the stand-in's schema declares it.
struct NullableColumn {
  std::string name;
  std::string type;
};

std::vector<NullableColumn> NullableColumns(const std::string& table) {
  test::TempDir dir;
  const std::string path = dir.File("schema.sqlite");
  dataset::SqliteDatabase(path).Execute(std::string(dataset::FppcsSchemaSql()));
  test::SqliteReader schema(path);
  std::vector<NullableColumn> columns;
  for (const std::string& row :
       schema.Column("SELECT name || '|' || lower(type) FROM pragma_table_info('" + table + "') WHERE \"notnull\" = 0"))
    columns.push_back({row.substr(0, row.find('|')), row.substr(row.find('|') + 1)});
  return columns;
}

// The day numbers of the source: its dates.
bool IsDayNumber(const std::string& column) { return column == "H_DATA" || column == "H_TERMIN" || column == "E_DATA"; }

// What a NULL in the column reads as, written as a source value.
std::string ReadAsValue(const NullableColumn& column) {
  if (column.type.find("char") != std::string::npos) return "''";
  return IsDayNumber(column.name) ? std::to_string(test::kZeroDayNumber) : "0";
}

// One table a phase reads, and the calls that show what it made of a row.
struct SourceTable {
  std::string table;
  // The source rows of case `key` (unique per case), with `changes` applied
  // to the table's row.
  std::function<std::string(int key, const Columns& changes)> rows;
  // The calls the rows of a case lead to: procedure -> the value by which its
  // call names the case's row (its key input below).
  std::map<std::string, std::function<std::string(int key)>> calls;
  // A NULL read otherwise than as the empty value: as this source value.
  Columns read_as = {};
  // A NULL in these columns keeps the row out of the phase altogether (the
  // query's own conditions are not true of a NULL).
  std::set<std::string> not_read = {};
  // Inputs that a NULL in the column gives a value of their own: a number
  // column read as text, where NULL is the empty text and 0 is "0".
  std::map<std::string, Columns> null_gives = {};
};

// The input by which each procedure's call names its source row.
const std::map<std::string, std::string> kKeyInput = {
    {"SP_IMPORTUJTOWAR", "ANUMERDOKZEW"},         {"SP_IMPORTUJKONTRAHENTA", "ANUMERDOKZEW"},
    {"SP_IMPORTKONTAKTY", "AIDKONTRAHENTZEW"},    {"SP_IMPORTUJFAKHEAD", "AIDFAKTURYZEW"},
    {"SP_IMPORTUJFAKDETAIL", "ANUMERDOKZEW"},     {"SP_IMPORTUJFAKWPLATY", "ANUMERDOKZEW"},
    {"SP_IMPORTUJMAGHEAD", "AIDDOKUMENTYMAGZEW"}, {"SP_IMPORTUJMAGDETAIL", "AMAGDETAILZEW"},
};
// A contact person's call names its contractor by the CRM's id.
constexpr char kContactProcedure[] = "SP_IMPORTKONTAKTY";
// Inputs that hold the moment of the call.
const std::set<std::string> kMomentInputs = {"ADATAWPISU"};

// What a NULL in the document number's parts makes of the number: nothing
// where 0 would be "0".
std::map<std::string, Columns> NumberPartsOfNull(const std::string& series) {
  return {{"H_NUMER", {{"ANUMER_STR", "/2024/" + series}, {"ANUMERDOKZEW", "/2024/" + series}}},
          {"H_ROK", {{"ANUMER_STR", "7//" + series}, {"ANUMERDOKZEW", "7//" + series}}}};
}

struct PhaseCase {
  std::string name;
  std::function<void(TOpcjeGImp&)> enable;
  std::string context;  // source rows every case relies on
  std::vector<SourceTable> tables;
};

std::ostream& operator<<(std::ostream& os, const PhaseCase& c) { return os << c.name; }

// The sales document the invoice items and payments belong to.
constexpr int kSalesDocument = 500;
// A sales document above every case's key: the payments of documents up to it are read.
constexpr int kLastSalesDocument = 9000;
// A warehouse document for the warehouse items.
constexpr int kWarehouseDocument = 600;

std::vector<PhaseCase> PhaseCases() {
  const int yesterday = test::DaysAgo(1);
  return {
      {"Goods",
       [](TOpcjeGImp& o) { o.ImportTowarow = true; },
       "",
       {{"MATERIA",
         [](int key, const Columns& changes) {
           return Insert("MATERIA", With(With(test::kGoodsRow, {{"M_KOD", fmt::format("'G{}'", key)}}), changes));
         },
         {{"SP_IMPORTUJTOWAR", [](int key) { return fmt::format("G{}", key); }}}}}},
      {"ContractorsWithContactPersons",
       [](TOpcjeGImp& o) {
         o.ImportKontrahentow = true;
         o.ImportKontaktow = true;
       },
       "",
       {{"KONTRAH",
         [](int key, const Columns& changes) {
           return Insert("KONTRAH", With(With(test::kContractorRow, {{"K_KOD", fmt::format("'C{}'", key)}}), changes));
         },
         {{"SP_IMPORTUJKONTRAHENTA", [](int key) { return fmt::format("C{}", key); }},
          {"SP_IMPORTKONTAKTY", [](int key) { return fmt::format("C{}", key); }}}}}},
      {"InvoiceHeaders",
       test::ConfigureTradeRun,
       test::KnownParties(),
       {{"TRANHEAD",
         [](int key, const Columns& changes) { return Insert("TRANHEAD", With(test::SalesHeader(key), changes)); },
         {{"SP_IMPORTUJFAKHEAD", [](int key) { return std::to_string(key); }}},
         {},
         {"H_OTWARTA"},
         NumberPartsOfNull("A")}}},
      {"InvoiceItems",
       test::ConfigureTradeRun,
       test::KnownParties() + Insert("TRANHEAD", test::SalesHeader(kSalesDocument)),
       {{"TRANELEM",
         [](int key, const Columns& changes) {
           return Insert("TRANELEM", With(test::DocumentLine(kSalesDocument, key, 1, Day(2024, 1, 5)), changes));
         },
         {{"SP_IMPORTUJFAKDETAIL", [](int key) { return fmt::format("{}_{}", kSalesDocument, key); }}},
         // The rate is read as a whole number first.
         {{"E_PODATEK", "'0'"}}},
        {"FAKTELEM",
         [](int key, const Columns& changes) {
           return Insert("TRANELEM", test::DocumentLine(kSalesDocument, key, 1, Day(2024, 1, 5))) +
                  Insert("FAKTELEM", With(With(test::kNameLinesRow, {{"F_ID", std::to_string(kSalesDocument)},
                                                                     {"F_LP", std::to_string(key)}}),
                                          changes));
         },
         {{"SP_IMPORTUJFAKDETAIL", [](int key) { return fmt::format("{}_{}", kSalesDocument, key); }}}}}},
      {"InvoicePayments",
       test::ConfigureTradeRun,
       test::KnownParties() + Insert("TRANHEAD", test::SalesHeader(kLastSalesDocument)),
       {{"TRANELEM",
         [](int key, const Columns& changes) {
           return Insert("TRANELEM",
                         With(test::DocumentLine(kLastSalesDocument, -100 - key, 1, Day(2024, 1, 5)), changes));
         },
         {{"SP_IMPORTUJFAKWPLATY", [](int key) { return fmt::format("{}/{}", kLastSalesDocument, -100 - key); }}}},
        // A payment of the period to an invoice before it: the source's
        // total of the invoice's payments goes with it.
        {"TRANHEAD",
         [](int key, const Columns& changes) {
           return Insert("TRANHEAD",
                         With(With(test::SalesHeader(key), {{"H_DATA", std::to_string(Day(2023, 12, 20))}}), changes)) +
                  Insert("TRANELEM", test::DocumentLine(key, -101, 1, Day(2024, 1, 5)));
         },
         {{"SP_IMPORTUJFAKWPLATY", [](int key) { return fmt::format("{}/-101", key); }}},
         {},
         {},
         // An invoice not closed has no total to give.
         {{"H_OTWARTA", {{"AWPLATA", "0"}, {"AAKTUALIZUJWPLATE", "0"}}}}}}},
      {"WarehouseHeaders",
       test::ConfigureWarehouseRun,
       test::KnownParties(),
       {{"TRANHEAD",
         [](int key, const Columns& changes) { return Insert("TRANHEAD", With(test::WarehouseHeader(key), changes)); },
         {{"SP_IMPORTUJMAGHEAD", [](int key) { return std::to_string(key); }}},
         {},
         {"H_OTWARTA"},
         NumberPartsOfNull("PZ")}}},
      {"WarehouseItems",
       test::ConfigureWarehouseRun,
       test::KnownParties() + Insert("TRANHEAD", test::WarehouseHeader(kWarehouseDocument)),
       {{"TRANELEM",
         [yesterday](int key, const Columns& changes) {
           return Insert("TRANELEM", With(test::DocumentLine(kWarehouseDocument, key, 5, yesterday), changes));
         },
         {{"SP_IMPORTUJMAGDETAIL", [](int key) { return fmt::format("{}_{}", kWarehouseDocument, key); }}}}}},
  };
}

// ---- the run ---------------------------------------------------------------

// The rows of one column's case: the NULL row and its twin.
struct ColumnCase {
  const SourceTable* table;
  NullableColumn column;
  int null_key;
  int twin_key;
};

// Ordinary rows of every table, for the run to carry past its NULLs.
constexpr int kOrdinaryRows = 3;

class NullSourceValues : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(NullSourceValues, ReadAsTheEmptyValueAndTheRunGoesOn) {
  const PhaseCase& phase = GetParam();
  std::string source = phase.context;
  std::vector<std::pair<const SourceTable*, int>> ordinary;
  std::vector<ColumnCase> cases;
  int key = 1001;
  for (const SourceTable& table : phase.tables) {
    for (int i = 0; i < kOrdinaryRows; ++i, ++key) {
      source += table.rows(key, {});
      ordinary.emplace_back(&table, key);
    }
    for (const NullableColumn& column : NullableColumns(table.table)) {
      const auto read_as = table.read_as.find(column.name);
      const std::string twin = read_as != table.read_as.end() ? read_as->second : ReadAsValue(column);
      source += table.rows(key, {{column.name, "NULL"}}) + table.rows(key + 1, {{column.name, twin}});
      cases.push_back({&table, column, key, key + 1});
      key += 2;
    }
  }

  test::StageRun run(source);
  run.CrmSql(test::kRetailContractorSql);
  test::RecordCalls(run.CrmDatabaseName());
  phase.enable(run.Options());
  run.Run();

  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_EQ(run.EndReport(), 0);

  // Each procedure's calls by the value that names their row.
  std::map<std::string, std::string> contractor_codes;  // CRM id -> source code
  for (const auto& row :
       run.Crm().Rows(fmt::format("SELECT IDLICZ, IDOUT FROM IMPEKSP WHERE IDTABELI = {}", key_map::kContractor)))
    contractor_codes[row[0]] = row[1];
  std::map<std::string, std::map<std::string, std::vector<test::RecordedCall>>> calls;
  for (const SourceTable& table : phase.tables)
    for (const auto& [procedure, named] : table.calls)
      if (!calls.contains(procedure))
        for (test::RecordedCall& call : test::RecordedCallsOf(run.Crm(), procedure)) {
          std::string name = call[kKeyInput.at(procedure)];
          if (procedure == kContactProcedure) name = contractor_codes[name];
          calls[procedure][name].push_back(std::move(call));
        }
  const auto calls_of = [&](const std::string& procedure, const std::string& name) {
    const auto found = calls[procedure].find(name);
    return found == calls[procedure].end() ? std::vector<test::RecordedCall>{} : found->second;
  };

  // The ordinary rows are all written, and the inputs of one table's rows
  // differ only where the key makes them.
  std::map<const SourceTable*, std::map<std::string, std::set<std::string>>> key_inputs;
  for (const auto& [table, row] : ordinary)
    for (const auto& [procedure, named] : table->calls) {
      const std::vector<test::RecordedCall> made = calls_of(procedure, named(row));
      EXPECT_EQ(made.size(), 1u) << table->table << " ordinary row " << row << " by " << procedure;
      const auto first =
          std::find_if(ordinary.begin(), ordinary.end(), [t = table](const auto& o) { return o.first == t; });
      const std::vector<test::RecordedCall> first_made = calls_of(procedure, named(first->second));
      if (made.size() != 1 || first_made.size() != 1) continue;
      for (const auto& [input, value] : made[0])
        if (first_made[0].at(input) != value) key_inputs[table][procedure].insert(input);
    }

  for (const ColumnCase& c : cases) {
    for (const auto& [procedure, named] : c.table->calls) {
      const std::vector<test::RecordedCall> with_null = calls_of(procedure, named(c.null_key));
      const std::vector<test::RecordedCall> twin = calls_of(procedure, named(c.twin_key));
      if (c.table->not_read.contains(c.column.name)) {
        EXPECT_THAT(with_null, IsEmpty()) << c.table->table << "." << c.column.name << " NULL by " << procedure;
        continue;
      }
      ASSERT_EQ(with_null.size(), twin.size()) << c.table->table << "." << c.column.name << " NULL by " << procedure;
      const auto own = c.table->null_gives.find(c.column.name);
      for (std::size_t i = 0; i < twin.size(); ++i)
        for (const auto& [input, value] : twin[i]) {
          const bool given = own != c.table->null_gives.end() && own->second.contains(input);
          if (given || (!key_inputs[c.table][procedure].contains(input) && !kMomentInputs.contains(input))) {
            EXPECT_EQ(with_null[i].at(input), given ? own->second.at(input) : value)
                << c.table->table << "." << c.column.name << " NULL gives " << procedure << "." << input;
          }
        }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Phases, NullSourceValues, ::testing::ValuesIn(PhaseCases()),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace zv
