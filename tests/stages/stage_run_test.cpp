// The fixture the stage tests stand on: whole runs of the import thread.
#include "tests/support/stage_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zv {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Two runs on one StageRun. The first succeeds with one phase code; then the source is edited, and
// the second run reports its connection failure with no phase codes.
TEST(StageRun, EachRunReportsOnItsOwnAndSeesTheSourceAsEditedBefore) {
  test::StageRun run(test::SmallDataset());
  run.Run();
  EXPECT_EQ(run.EndReport(), 0);
  EXPECT_THAT(run.PhaseCodes(), ElementsAre(0));
  EXPECT_THAT(run.Errors(), IsEmpty());
  EXPECT_THAT(run.StatusLines(), Contains("Połączenie testowe ok."));
  EXPECT_THAT(run.StatusLines(), Contains("Cały import zakończony pomyślnie!"));
  // The run log holds what the CRM was sent, where an empty line travels as " ".
  std::vector<std::string> sent = run.LogLines();
  for (auto& line : sent)
    if (line.empty()) line = " ";
  EXPECT_THAT(run.StatusLines(), ElementsAreArray(sent));

  // Dropping the table makes the connection check fail, yet the run still ends with report 0.
  run.SourceSql("DROP TABLE grupy;");
  run.Run();
  EXPECT_EQ(run.EndReport(), 0);
  EXPECT_THAT(run.PhaseCodes(), IsEmpty());
  EXPECT_THAT(run.StatusLines(), Contains(StartsWith("Błąd podczas połączenia: ")));
  EXPECT_THAT(run.StatusLines(), Not(Contains("Cały import zakończony pomyślnie!")));
}

TEST(MaskedElapsed, OnlyMillisecondLines) {
  // Only leading spaces, digits and " ms" filling the whole line get masked; an extra character or
  // a missing number leaves the line as it is.
  EXPECT_THAT(test::MaskedElapsed({"  12 ms", "    0 ms", "12 ms", "  x12 ms", "  12 ms.", "  ms", "rekordów: 3"}),
              ElementsAre("  <n> ms", "    <n> ms", "<n> ms", "  x12 ms", "  12 ms.", "  ms", "rekordów: 3"));
}

TEST(FirstPhaseLines, BetweenTheRunsBeforeHookAndTheFirstSnapshot) {
  EXPECT_THAT(test::FirstPhaseLines({"Ustawienia:", "Before: 0 ", "Analiza", "  Usunięto: 0 towarów",
                                     "Czas pracy importu: 00:00:01.5", " ", "Analiza 2", "Czas pracy importu: x"}),
              ElementsAre("Analiza", "  Usunięto: 0 towarów"));
  // A before-hook answering 1 runs no phase, so there are no lines to take.
  EXPECT_THAT(test::FirstPhaseLines({"Before: 1 Pomiń"}), IsEmpty());
}

}  // namespace
}  // namespace zv
