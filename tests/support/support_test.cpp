// The shared helpers stage tests build on: reading a test database for
// checks, and a stand-in serving a dataset a test has changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "source/source_connection.h"
#include "source/source_query.h"
#include "target/query.h"
#include "target/transaction.h"
#include "tests/support/firebird_database.h"
#include "tests/support/standin_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_shape.h"
#include "tools/fppcs-dataset/dataset_generator.h"

namespace zv::test {
namespace {

using ::testing::ElementsAre;
using Row = TestDatabase::Row;

// Each test gets a fresh TestDatabase holding table T, with one row filled in every column and one
// row null in all columns but ID.
class DatabaseReading : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script's statements are separated by lines holding only "^".
    ExecuteScript(db_.Name(),
                  "CREATE TABLE T (ID INTEGER, NAZWA VARCHAR(20), KWOTA NUMERIC(15, 2), CZAS TIMESTAMP)\n"
                  "^\n"
                  "INSERT INTO T VALUES (1, 'Łódź', 12.5, '2024-03-15 14:07:09')\n"
                  "^\n"
                  "INSERT INTO T VALUES (2, NULL, NULL, NULL)");
  }

  TestDatabase db_;
};

// Rows gives every column as text: numeric 12.5 as "12,5" with a comma, the timestamp as
// day.month.year, and null as an empty string. A query with no rows gives an empty list.
TEST_F(DatabaseReading, RowsGiveEveryColumnAsText) {
  EXPECT_THAT(db_.Rows("SELECT ID, NAZWA, KWOTA, CZAS FROM T ORDER BY ID"),
              ElementsAre(Row{"1", "Łódź", "12,5", "15.03.2024 14:07:09"}, Row{"2", "", "", ""}));
  EXPECT_THAT(db_.Column("SELECT NAZWA FROM T ORDER BY ID DESC"), ElementsAre("", "Łódź"));
  EXPECT_THAT(db_.Rows("SELECT ID FROM T WHERE ID < 0"), ElementsAre());
}

// Value demands exactly one row: zero rows and two rows both throw std::runtime_error. A single
// null comes back as a value whose IsNull holds.
TEST_F(DatabaseReading, OneValueComesFromExactlyOneRow) {
  EXPECT_EQ(db_.Integer("SELECT count(*) FROM T"), 2);
  EXPECT_TRUE(db_.Value("SELECT NAZWA FROM T WHERE ID = 2").IsNull());
  for (const char* sql : {"SELECT ID FROM T WHERE ID < 0", "SELECT ID FROM T"}) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(db_.Value(sql), std::runtime_error);
  }
}

// A second connection inserts row 3 in a transaction not yet committed; db_ must still count 2
// until Commit, and 3 after it.
TEST_F(DatabaseReading, SeesOnlyCommittedData) {
  fb::Connection other;
  other.Attach(db_.Name(), Sysdba());
  fb::Transaction pending(other);
  fb::ExecuteSql(pending, "INSERT INTO T (ID) VALUES (3)");
  EXPECT_EQ(db_.Integer("SELECT count(*) FROM T"), 2);
  pending.Commit();
  EXPECT_EQ(db_.Integer("SELECT count(*) FROM T"), 3);
}

// The groups as a client of the stand-in reads them.
std::vector<std::string> ServedGroups(const StandinServer& server) {
  SourceConnection connection;
  connection.Open(server.ConnectionString(), StandinServer::kUser, server.Password());
  SourceQuery query(connection);
  query.SetSql("SELECT G_KOD FROM grupy ORDER BY G_KOD");
  query.Open();
  std::vector<std::string> codes;
  // Walks from First until Eof, collecting each row's G_KOD as text.
  for (query.First(); !query.Eof(); query.Next()) codes.push_back(query.FieldByName("G_KOD").AsString());
  return codes;
}

// Only a digit run after optional leading spaces and followed by exactly " ms" to the end is
// masked. A bare number, an empty or blank line, another unit, a missing number and text after
// "ms" all come back as they are.
TEST(TextShape, MasksOnlyTheMillisecondsOfAStep) {
  const struct {
    const char* line;
    const char* masked;
  } cases[] = {{"    1234 ms", "    <n> ms"},
               {"12 ms", "<n> ms"},
               {"0", "0"},
               {"", ""},
               {"    ", "    "},
               {"12 s", "12 s"},
               {"ms", "ms"},
               {"12 ms.", "12 ms."}};
  // The streamed text names the failing case.
  for (const auto& c : cases) EXPECT_EQ(zv::test::MaskedElapsedLine(c.line), c.masked) << '"' << c.line << '"';
}

// SourceDataset::Changed runs the SQL on the generated small dataset before it is served, so grupy
// holds only the one row inserted.
TEST(StandinDataset, ServesAGeneratedDatasetWithATestsChanges) {
  const StandinServer server{
      SourceDataset::Changed(SmallDataset(), "DELETE FROM grupy;\nINSERT INTO grupy VALUES ('Ż', 'Żywność');")};
  EXPECT_THAT(ServedGroups(server), ElementsAre("Ż"));
}

// A change script that fails, here dropping a table that is not there, makes the StandinServer
// constructor throw.
TEST(StandinDataset, RefusesChangesThatFail) {
  EXPECT_THROW(StandinServer(SourceDataset::Changed(SmallDataset(), "DROP TABLE brak")), std::runtime_error);
}

// A dataset given as an existing file is served from that very path, and the file is still there
// after the server is destroyed at the end of the inner block.
TEST(StandinDataset, ServesAnExistingFileAndLeavesIt) {
  TempDir dir;
  const std::string file = dir.File("zbior.sqlite");
  dataset::GenerateDataset(SmallDataset(), file);
  {
    const StandinServer server{SourceDataset::File(file)};
    EXPECT_EQ(server.DatabasePath(), file);
    EXPECT_FALSE(ServedGroups(server).empty());
  }
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace zv::test
