/*
 * Tests the generator that writes an FPP CS-shaped SQLite database from DatasetOptions. It checks
 * that one seed repeats the same content while another seed changes it. It also checks that day
 * numbers count from the FPP epoch, that bad options are rejected and that row counts follow the
 * options. The shape suite generates one small database and runs one count query per case against
 * it.
 */
#include "tools/fppcs-dataset/dataset_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/support/sqlite_reader.h"
#include "tests/support/temp_dir.h"

namespace zv::dataset {
namespace {

// The small preset with a chosen seed and the reference date pinned to 31 March 2024; the hash
// comparison and the newest-document shape below rely on both.
DatasetOptions SmallOptions(std::uint32_t seed = 7) {
  DatasetOptions options = PresetOptions("small");
  options.seed = seed;
  options.reference_date = EncodeDate(2024, 3, 31);
  return options;
}

// Generates into a fresh temporary directory and returns the SQLite reader's content hash, so two
// datasets are compared by content rather than by file.
std::uint64_t HashOfDataset(const DatasetOptions& options) {
  test::TempDir dir;
  GenerateDataset(options, dir.File("fppcs.db"));
  return test::SqliteReader(dir.File("fppcs.db")).ContentHash();
}

TEST(DatasetGenerator, SameSeedGivesSameContent) {
  EXPECT_EQ(HashOfDataset(SmallOptions(7)), HashOfDataset(SmallOptions(7)));
  EXPECT_NE(HashOfDataset(SmallOptions(7)), HashOfDataset(SmallOptions(8)));
}

// Day 0 is 28 December 1800, which puts 1 January 1900 at 36163; the SQL in the query tests
// subtracts 36163 for that reason.
TEST(DatasetGenerator, DayNumbersCountFromTheFppEpoch) {
  EXPECT_EQ(FppDayNumber(EncodeDate(1900, 1, 1)), 36163);
  EXPECT_EQ(FppDayNumber(EncodeDate(1800, 12, 28)), 0);
}

// Items per document with a minimum above the maximum, and a preset name the generator does not
// know, must both throw std::invalid_argument.
TEST(DatasetGenerator, RejectsBadOptions) {
  test::TempDir dir;
  DatasetOptions options = SmallOptions();
  options.items_min = 5;
  options.items_max = 2;
  EXPECT_THROW(GenerateDataset(options, dir.File("x.db")), std::invalid_argument);
  EXPECT_THROW(PresetOptions("huge"), std::invalid_argument);
}

TEST(DatasetGenerator, CountsFollowTheOptions) {
  test::TempDir dir;
  DatasetOptions options = SmallOptions();
  options.goods = 33;
  options.contractors = 21;
  options.invoices = 40;
  options.warehouse_docs = 12;
  options.items_min = options.items_max = 2;
  const DatasetSummary summary = GenerateDataset(options, dir.File("fppcs.db"));
  test::SqliteReader db(dir.File("fppcs.db"));
  EXPECT_EQ(summary.goods, 33);
  EXPECT_EQ(db.Count("SELECT count(*) FROM MATERIA"), 33);
  EXPECT_EQ(db.Count("SELECT count(*) FROM KONTRAH"), 21);
  // Invoices are counted over document types 1, 2 and 26, and warehouse documents over types 5, 6
  // and 12, as the options split them.
  EXPECT_EQ(db.Count("SELECT count(*) FROM TRANHEAD WHERE H_TYP IN (1, 2, 26)"), 40);
  EXPECT_EQ(db.Count("SELECT count(*) FROM TRANHEAD WHERE H_TYP IN (5, 6, 12)"), 12);
  // The summary's document_lines counts item lines (positive E_LP) together with the
  // negative-numbered payment and accounting lines, so subtracting the latter must leave exactly
  // the items.
  EXPECT_EQ(db.Count("SELECT count(*) FROM TRANELEM WHERE E_LP > 0"),
            summary.document_lines - db.Count("SELECT count(*) FROM TRANELEM WHERE E_LP < 0"));
}

// Every case the import has to cope with is in even the smallest database.
struct ShapeCase {
  const char* name;
  const char* count_sql;
};

class DatasetShapes : public testing::TestWithParam<ShapeCase> {
 protected:
  // The database is generated once for the whole suite; every case only reads it.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    GenerateDataset(SmallOptions(), dir_->File("fppcs.db"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Raw pointer created in SetUpTestSuite and deleted in TearDownTestSuite, so the directory and
  // its file outlive every case.
  static test::TempDir* dir_;
};

test::TempDir* DatasetShapes::dir_ = nullptr;

TEST_P(DatasetShapes, ArePresent) {
  test::SqliteReader db(dir_->File("fppcs.db"));
  // Each case's query must find at least one row; the SQL is printed on failure to show which
  // shape is missing.
  EXPECT_GT(db.Count(GetParam().count_sql), 0) << GetParam().count_sql;
}

// NewestDocumentOnTheReferenceDate expects 81543, the day number of 31 March 2024: 36163 for 1
// January 1900 plus 45380 days. SeveralMonthsOfDocuments needs more than 150 days between the
// oldest and the newest document.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DatasetShapes,
    testing::Values(
        ShapeCase{"ContractorCodeWithTrailingBlanks", "SELECT count(*) FROM KONTRAH WHERE K_KOD LIKE '% '"},
        ShapeCase{"LowerCaseContractorCode", "SELECT count(*) FROM KONTRAH WHERE K_KOD <> upper(K_KOD)"},
        ShapeCase{"ContractorCodeWithApostropheAndPolishLetter", "SELECT count(*) FROM KONTRAH WHERE K_KOD = 'O''ŻAK'"},
        ShapeCase{
            "DuplicateNip",
            "SELECT count(*) FROM (SELECT K_NIP FROM KONTRAH WHERE K_NIP <> '' GROUP BY K_NIP HAVING count(*) > 1)"},
        ShapeCase{
            "DuplicateName",
            "SELECT count(*) FROM (SELECT K_NAZWA1 FROM KONTRAH GROUP BY K_NAZWA1, K_NAZWA2 HAVING count(*) > 1)"},
        ShapeCase{"EmptyNip", "SELECT count(*) FROM KONTRAH WHERE K_NIP = ''"},
        ShapeCase{"NameWithLineBreak", "SELECT count(*) FROM KONTRAH WHERE K_NAZWA1 LIKE '%' || char(13, 10) || '%'"},
        ShapeCase{"PolishLetters", "SELECT count(*) FROM KONTRAH WHERE K_MIASTO GLOB '*[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]*'"},
        ShapeCase{"NullField", "SELECT count(*) FROM KONTRAH WHERE K_OSOBA IS NULL"},
        ShapeCase{"GoodsCodeWithTrailingBlanks", "SELECT count(*) FROM MATERIA WHERE M_KOD LIKE '% '"},
        ShapeCase{"LowerCaseGoodsCode", "SELECT count(*) FROM MATERIA WHERE M_KOD <> upper(M_KOD)"},
        ShapeCase{"GoodsCodeWithApostrophe", "SELECT count(*) FROM MATERIA WHERE M_KOD LIKE '%''%'"},
        ShapeCase{"VatRateMinus100", "SELECT count(*) FROM MATERIA WHERE M_PO = '-100'"},
        ShapeCase{"VatRateNotANumber", "SELECT count(*) FROM MATERIA WHERE M_PO = 'zw'"},
        ShapeCase{"Invoice", "SELECT count(*) FROM TRANHEAD WHERE H_TYP = 1 AND coalesce(trim(H_X), '') = ''"},
        ShapeCase{"ReceiptOfRetailBuyer", "SELECT count(*) FROM TRANHEAD WHERE H_TYP = 26 AND H_KON = '~DETAL'"},
        ShapeCase{"Correction",
                  "SELECT count(*) FROM TRANHEAD WHERE H_X = char(729) AND H_NZWROT > 0 AND H_RZWROT > 2000"},
        ShapeCase{"MarkedInvoiceLeftOut", "SELECT count(*) FROM TRANHEAD WHERE H_TYP = 1 AND H_X = '#'"},
        ShapeCase{"MarkedBill", "SELECT count(*) FROM TRANHEAD WHERE H_TYP = 2 AND H_X = '#'"},
        ShapeCase{"OpenDocument", "SELECT count(*) FROM TRANHEAD WHERE H_OTWARTA <> 0"},
        ShapeCase{"NullMark", "SELECT count(*) FROM TRANHEAD WHERE H_X IS NULL"},
        ShapeCase{"UnknownBuyer",
                  "SELECT count(*) FROM TRANHEAD WHERE H_TYP IN (1, 2) AND H_KON NOT IN (SELECT K_KOD FROM KONTRAH)"},
        ShapeCase{"WarehouseReceipt", "SELECT count(*) FROM TRANHEAD WHERE H_TYP = 5"},
        ShapeCase{"WarehouseIssue", "SELECT count(*) FROM TRANHEAD WHERE H_TYP = 6"},
        ShapeCase{"WarehouseTransfer", "SELECT count(*) FROM TRANHEAD WHERE H_TYP = 12"},
        ShapeCase{
            "DocumentWithManyItems",
            "SELECT count(*) FROM (SELECT E_ID FROM TRANELEM WHERE E_LP > 0 GROUP BY E_ID HAVING count(*) >= 60)"},
        ShapeCase{"PaymentLine", "SELECT count(*) FROM TRANELEM WHERE E_LP < -100 AND E_CENAT <> 0"},
        ShapeCase{"OtherAccountingEntry", "SELECT count(*) FROM TRANELEM WHERE E_LP BETWEEN -100 AND -1"},
        ShapeCase{"ItemOfUnknownGoods",
                  "SELECT count(*) FROM TRANELEM WHERE E_LP > 0 AND E_KOD NOT IN (SELECT M_KOD FROM MATERIA)"},
        ShapeCase{"ItemExtra",
                  "SELECT count(*) FROM FAKTELEM f JOIN TRANELEM e ON e.E_ID = f.F_ID AND e.E_LP = f.F_LP WHERE "
                  "trim(F_L1) <> ''"},
        ShapeCase{"ItemExtraWithBlankFirstLine", "SELECT count(*) FROM FAKTELEM WHERE trim(F_L1) = ''"},
        ShapeCase{"NewestDocumentOnTheReferenceDate",
                  "SELECT count(*) FROM TRANHEAD WHERE H_DATA = (SELECT max(H_DATA) FROM TRANHEAD) AND H_DATA = 81543"},
        ShapeCase{"SeveralMonthsOfDocuments", "SELECT count(*) FROM TRANHEAD HAVING max(H_DATA) - min(H_DATA) > 150"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zv::dataset
