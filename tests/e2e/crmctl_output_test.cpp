// crmctl's terminal mode and its table of the phases over a real run: the
// exit code stays the run's, and the table after the run holds the phases
// with the numbers the run reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/e2e/import_run_fixture.h"

namespace zv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr auto kRunLimit = std::chrono::seconds(120);
// Moves to the start of the line and clears it: how the terminal bar goes.
constexpr const char* kClearLine = "\r\033[K";

// The lines as a terminal leaves them: each shows what follows its last clearing.
std::vector<std::string> ScreenLines(const std::string& output) {
  std::vector<std::string> lines;
  for (const auto& line : SplitLines(output)) {
    const auto cleared = line.rfind(kClearLine);
    lines.push_back(cleared == std::string::npos ? line : line.substr(cleared + std::string(kClearLine).size()));
  }
  return lines;
}

// The table after the run: from its header to the end of the output.
std::vector<std::string> TableLines(const std::vector<std::string>& lines) {
  const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("phase ") && line.find("unchanged") != std::string::npos;
  });
  return {header, lines.end()};
}

// The cells of a table line: the phase's name (it may hold blanks) and the seven values.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> words;
  std::stringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  // The time ends in " s": one word more.
  if (!words.empty() && words.back() == "s") words.pop_back();
  const std::size_t values = 7;
  std::string name;
  for (std::size_t i = 0; i + values < words.size(); ++i) name += (name.empty() ? "" : " ") + words[i];
  std::vector<std::string> cells = {name};
  cells.insert(cells.end(), words.end() - static_cast<std::ptrdiff_t>(std::min(values, words.size())), words.end());
  return cells;
}

enum class Shown { kTerminal, kPlain };

struct OutputCase {
  const char* name;
  std::vector<std::string> options;
  int exit_code;
  Shown shown;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class CrmctlOutput : public ImportRunTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(CrmctlOutput, EndsWithTheRunsExitCodeAndTheTableOfItsPhases) {
  Configure(false, import_bit::kGoods | import_bit::kContractors | import_bit::kContacts);
  const OutputCase& c = GetParam();

  std::vector<std::string> table;
  if (c.shown == Shown::kTerminal) {
    // Not lines of the piped form: read as a terminal shows them.
    const auto crmctl = StartCrmctl(c.options);
    EXPECT_EQ(crmctl->WaitExit(kRunLimit), c.exit_code) << crmctl->Stdout() << crmctl->Stderr();
    const std::string output = crmctl->Stdout();
    EXPECT_THAT(output, HasSubstr(kClearLine));
    EXPECT_THAT(output, Not(HasSubstr("progress: ")));
    const std::vector<std::string> screen = ScreenLines(output);
    EXPECT_THAT(screen, Contains("exit: 0"));
    EXPECT_THAT(screen, Not(Contains(StartsWith("summary: "))));
    table = TableLines(screen);
  } else {
    EXPECT_EQ(Run(c.options), c.exit_code) << Output();
    EXPECT_THAT(Output(), Not(HasSubstr("\033")));
    EXPECT_THAT(Texts("exit"), ElementsAre("0"));
    table = Texts("summary");
  }
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(Cells(table[0]), (std::vector<std::string>{"phase", "new", "unchanged", "updated", "removed", "rejected",
                                                       "rows/s", "time"}));
  ASSERT_GE(table.size(), 2u);
  // Every product of the source is new or rejected, none is there already.
  const std::vector<std::string> goods = Cells(table[1]);
  ASSERT_EQ(goods.size(), 8u) << table[1];
  EXPECT_EQ(goods[0], "goods");
  const int products = std::stoi(SourceColumn("SELECT count(*) FROM MATERIA").at(0));
  EXPECT_EQ(std::stoi(goods[1]) + std::stoi(goods[5]), products) << table[1];
  EXPECT_EQ(goods[2], "0");
  EXPECT_EQ(goods[3], "0");
  EXPECT_EQ(goods[4], "-");
  std::vector<std::string> phases;
  for (std::size_t i = 1; i < table.size(); ++i) phases.push_back(Cells(table[i])[0]);
  EXPECT_THAT(phases, Contains("contractors"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CrmctlOutput,
    ::testing::Values(OutputCase{"TerminalCompleted", {"--output", "terminal"}, 0, Shown::kTerminal},
                      OutputCase{"TerminalStopped",
                                 {"--output", "terminal", "--stop-on-status", "Import kontrahentów"},
                                 1,
                                 Shown::kTerminal},
                      OutputCase{"PlainWithTheTable", {"--output", "plain", "--summary"}, 0, Shown::kPlain}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

class CrmctlPiped : public ImportRunTest {};

// Without the option a piped run prints no table: its lines stay as they were.
TEST_F(CrmctlPiped, WithoutTheOptionPrintsNoTable) {
  Configure(false, import_bit::kGoods);
  EXPECT_EQ(Run(), 0);
  EXPECT_THAT(Texts("summary"), IsEmpty());
  EXPECT_THAT(Output(), Not(HasSubstr("\033")));
  EXPECT_THAT(Texts("status"), Contains(StartsWith("  Nowych: ")));
}

}  // namespace
}  // namespace zv::test
