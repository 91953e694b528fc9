// The stand-in's command that changes a database file between two serves:
// the statements of a script, all of them or none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/sqlite_reader.h"
#include "tests/support/temp_dir.h"

namespace zv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr auto kWait = std::chrono::seconds(20);

class StandinSqlCommand : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT: if a setup step fails, it is reported with the child's stderr, and
  // the test body still runs.
  StandinSqlCommand() {
    EXPECT_EQ(Standin({"init", "--db", Db(), "--schema", STANDIN_SCHEMA}), 0) << stderr_;
    EXPECT_EQ(Script("INSERT INTO grupy VALUES ('A', 'Artykuły');"), 0) << stderr_;
  }

  std::string Db() const { return (dir_.Path() / "fppcs.sqlite").string(); }

  int Standin(const std::vector<std::string>& arguments) {
    ChildProgram program(STANDIN_BIN, arguments, dir_.Path(), dir_.Path());
    const auto code = program.WaitExit(kWait);
    stdout_ = program.Stdout();
    stderr_ = program.Stderr();
    // WaitExit yields no code when the child outlives kWait, and this is reported as -100. A child
    // ended by a signal gives -1.
    return code.value_or(-100);
  }

  // Runs `sql` from a script file on the database.
  int Script(const std::string& sql) {
    // Every call overwrites the same file, so a test that runs two scripts runs only the text it
    // passed last.
    const auto script = dir_.Path() / "change.sql";
    WriteFile(script, sql);
    return Standin({"sql", "--db", Db(), "--script", script.string()});
  }

  std::vector<std::string> Groups() {
    // coalesce turns a NULL name into an empty text, so a group 'B' with no name reads "B=".
    return SqliteReader(Db()).Column("SELECT G_KOD || '=' || coalesce(G_NAZWA, '') FROM grupy ORDER BY G_KOD");
  }

  TempDir dir_;
  std::string stdout_, stderr_;
};

TEST_F(StandinSqlCommand, RunsEveryStatementAndPrintsTheRowsOfQueries) {
  // The last statement has no semicolon and must still run. The SELECT prints each row with '|'
  // between columns and a NULL as nothing, so ('B', NULL) prints "B|".
  EXPECT_EQ(Script("INSERT INTO grupy VALUES ('B', NULL);\n"
                   "SELECT G_KOD, G_NAZWA FROM grupy ORDER BY G_KOD;\n"
                   "UPDATE grupy SET G_NAZWA = 'Żywność' WHERE G_KOD = 'A'\n"),
            0)
      << stderr_;
  EXPECT_THAT(SplitLines(stdout_), ElementsAre("A|Artykuły", "B|"));
  EXPECT_THAT(Groups(), ElementsAre("A=Żywność", "B="));
}

TEST_F(StandinSqlCommand, AFailingStatementLeavesTheFileAsItWas) {
  // The DELETE succeeds before the INSERT fails. Since the file still holds 'A' afterwards, the
  // script's statements are shown to have been undone together.
  EXPECT_EQ(Script("DELETE FROM grupy;\nINSERT INTO brak VALUES (1);"), 1);
  EXPECT_THAT(stderr_, HasSubstr("no such table: brak"));
  EXPECT_THAT(Groups(), ElementsAre("A=Artykuły"));
}

TEST_F(StandinSqlCommand, NeverCreatesAFile) {
  // /dev/null is an empty script, so the only reason to fail is the missing database file.
  EXPECT_NE(Standin({"sql", "--db", (dir_.Path() / "none.sqlite").string(), "--script", "/dev/null"}), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "none.sqlite"));
}

}  // namespace
}  // namespace zv::test
