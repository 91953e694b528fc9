// Names and codes of the configuration carrying apostrophes and statements
// (the default contractor's short name, the default warehouse) travel through
// a whole run with every kind of data enabled as data: the run logs them as
// they are, ends normally, and the CRM's tables keep their rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/import_run_fixture.h"

namespace zv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kContractor[] = "x'; DELETE FROM IMPEKSP; --";
constexpr char kWarehouse[] = "M'); DELETE FROM KONFIMPORT; --";

TEST_F(ImportRunTest, ConfiguredNamesWithStatementsInThemStayData) {
  Configure(false, import_bit::kGoods | import_bit::kContractors | import_bit::kContacts | import_bit::kInvoices |
                       import_bit::kWarehouse | import_bit::kArchiveGoods);
  Sql(std::string("UPDATE KONFIMPORT SET NAZWASKROTKON = 'x''; DELETE FROM IMPEKSP; --', ") +
      "MAGAZYNDEF = 'M''); DELETE FROM KONFIMPORT; --'");
  const auto mapped_before = db_.Integer("SELECT count(*) FROM IMPEKSP");
  Run();
  EXPECT_THAT(Texts("error"), IsEmpty());
  EXPECT_THAT(Texts("end"), ElementsAre("0"));
  EXPECT_THAT(Texts("status"), Contains(std::string("- domyślny skrót kontrahenta: ") + kContractor));
  EXPECT_THAT(Texts("status"), Contains(std::string("- domyślny magazyn: ") + kWarehouse));
  EXPECT_EQ(db_.Integer("SELECT count(*) FROM KONFIMPORT"), 1);
  EXPECT_GE(db_.Integer("SELECT count(*) FROM IMPEKSP"), mapped_before);
}

}  // namespace
}  // namespace zv::test
