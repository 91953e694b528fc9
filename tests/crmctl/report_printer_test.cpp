// What crmctl prints: one line per event when piped, and on a terminal the
// same lines scrolling above a bar redrawn in place.
#include "tools/crmctl/report_printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace zv::crmctl {
namespace {

using std::chrono::milliseconds;

// Clears the bar's line: back to its start, erase to its end.
const std::string kClear = "\r\033[K";

// What a printer wrote into memory, and a clock the test moves.
class PrinterOutput {
 public:
  // open_memstream grows buffer_ and size_ as the printer writes, so the text is kept in memory.
  PrinterOutput() : out_(open_memstream(&buffer_, &size_)) {}
  ~PrinterOutput() {
    std::fclose(out_);
    std::free(buffer_);
  }
  std::FILE* File() { return out_; }
  std::string Text() {
    // buffer_ and size_ are current only after a flush.
    std::fflush(out_);
    return std::string(buffer_, size_);
  }
  ReportPrinter::Clock Clock() {
    // The printer reads this shared time, so Advance moves time for the printer between events.
    return [this] { return now_; };
  }
  void Advance(int ms) { now_ += milliseconds(ms); }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* out_;
  // Time starts at one second rather than zero.
  milliseconds now_{1000};
};

struct PrintCase {
  const char* name;
  bool terminal;
  int columns;
  std::function<void(ReportPrinter&, PrinterOutput&)> events;
  std::string expected;
};

// Lets gtest show the case's name instead of dumping its bytes.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class ReportPrinterTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(ReportPrinterTest, Prints) {
  PrinterOutput output;
  {
    ReportPrinter printer(output.File(), GetParam().terminal, GetParam().columns, output.Clock());
    GetParam().events(printer, output);
  }
  EXPECT_EQ(output.Text(), GetParam().expected);
}

// A 30-character bar with no progress.
const std::string kEmptyBar = "[------------------------------]";

INSTANTIATE_TEST_SUITE_P(
    Modes, ReportPrinterTest,
    ::testing::Values(PrintCase{"PipedOneLinePerEvent", false, 0,
                                [](ReportPrinter& p, PrinterOutput&) {
                                  p.Phase(502);
                                  p.Activity("archiving goods");
                                  p.ProgressRange(4);
                                  p.ProgressPosition(1);
                                  // An embedded "\r\n" splits the text into a first line and a
                                  // "status+" continuation line.
                                  p.Line("status", "Usunięto: 1\r\nz 4");
                                  p.Block("summary", {"phase  new", "goods    1"});
                                  p.Finish();
                                },
                                "phase: 502 goods\nprogress: range 4\nprogress: 1/4\nstatus: Usunięto: 1\nstatus+ z 4\n"
                                "summary: phase  new\nsummary: goods    1\n"},
                      PrintCase{"StampedLinesBeginWithTheSecondsSinceStamping", false, 0,
                                [](ReportPrinter& p, PrinterOutput& o) {
                                  p.Line("status", "before");
                                  o.Advance(250);
                                  // The stamp is taken 250 ms in, so the next line begins "0.000";
                                  // 12345 ms later gives "12.345", and 61000 ms more gives
                                  // "73.345".
                                  p.StampLines();
                                  p.Phase(517);
                                  o.Advance(12345);
                                  p.Line("rejection", "a\nb");
                                  o.Advance(61000);
                                  p.Line("end", "0");
                                },
                                "status: before\n0.000 phase: 517 payments\n12.345 rejection: a\n12.345 rejection+ b\n"
                                "73.345 end: 0\n"},
                      PrintCase{"TerminalNamesThePhaseOnTheBar", true, 0,
                                [](ReportPrinter& p, PrinterOutput&) {
                                  p.Phase(502);
                                  p.Activity("archiving goods");
                                  // On a terminal the phase prints as a line, and the bar then
                                  // shows the phase name until Activity replaces it.
                                  p.Finish();
                                },
                                "phase: 502 goods\ngoods" + kClear + "archiving goods" + kClear},
                      PrintCase{"TerminalLinesScrollAboveTheBar", true, 0,
                                [](ReportPrinter& p, PrinterOutput&) {
                                  p.Activity("goods");
                                  // Setting a range redraws the bar at 0/4, and each scrolled line
                                  // is followed by the bar again.
                                  p.ProgressRange(4);
                                  p.Line("status", "a\nb");
                                  p.Line("rejection", "c");
                                },
                                "goods" + kClear + "goods  " + kEmptyBar + "   0% 0/4" + kClear +
                                    "status: a\nstatus+ b\ngoods  " + kEmptyBar + "   0% 0/4" + kClear +
                                    "rejection: c\ngoods  " + kEmptyBar + "   0% 0/4"},
                      PrintCase{"TerminalProgressRedrawsWithPositionShareAndRate", true, 0,
                                [](ReportPrinter& p, PrinterOutput& o) {
                                  p.Activity("goods");
                                  p.ProgressRange(200);
                                  o.Advance(100);
                                  // 50 of 200 fills 7 of 30 marks (7.5 rounded down) and shows no
                                  // rate.
                                  p.ProgressPosition(50);  // too soon for a rate
                                  o.Advance(400);
                                  // 100 items in the 500 ms since the range was set give 200/s.
                                  p.ProgressPosition(100);
                                  o.Advance(500);
                                  // 250 items in 1000 ms give 250/s; the share is capped at 100%
                                  // while the count still shows 250/200.
                                  p.ProgressPosition(250);  // past the range: the bar stops full
                                },
                                "goods" + kClear + "goods  " + kEmptyBar + "   0% 0/200" + kClear +
                                    "goods  [#######-----------------------]  25% 50/200" + kClear +
                                    "goods  [###############---------------]  50% 100/200  200/s" + kClear +
                                    "goods  [##############################] 100% 250/200  250/s"},
                      PrintCase{"TerminalBarWithoutAPhase", true, 0,
                                [](ReportPrinter& p, PrinterOutput&) {
                                  // With no phase or activity the bar line starts with the bar
                                  // itself.
                                  p.ProgressRange(10);
                                  p.ProgressPosition(10);
                                },
                                "[------------------------------]   0% 0/10" + kClear +
                                    "[##############################] 100% 10/10"},
                      PrintCase{"TerminalANewPhaseStartsWithoutTheOldRange", true, 0,
                                [](ReportPrinter& p, PrinterOutput&) {
                                  p.Phase(516);
                                  p.ProgressRange(10);
                                  p.Activity("invoice items");
                                  // Phase 0 prints as "all phases done", and later lines get no
                                  // bar redrawn after them.
                                  p.Phase(0);
                                  p.Line("end", "0");
                                },
                                "phase: 516 invoices\ninvoices" + kClear + "invoices  " + kEmptyBar + "   0% 0/10" +
                                    kClear + "invoice items" + kClear + "phase: 0 all phases done\nend: 0\n"},
                      PrintCase{"TerminalBarIsCutToTheWidth", true, 20,
                                [](ReportPrinter& p, PrinterOutput&) {
                                  // With 20 columns the bar line is cut to 19 characters,
                                  // "removing warehouse ", while scrolled lines keep their full
                                  // length.
                                  p.Activity("removing warehouse items");
                                  p.Line("status", "a line longer than the terminal stays whole");
                                },
                                "removing warehouse " + kClear +
                                    "status: a line longer than the terminal stays whole\n"
                                    "removing warehouse "},
                      PrintCase{"TerminalBlockAsItIsAndFinishLeavesNoBar", true, 0,
                                [](ReportPrinter& p, PrinterOutput&) {
                                  p.Activity("goods");
                                  // On a terminal the block's lines print without the "summary:"
                                  // prefix. After Finish no bar is redrawn after later lines.
                                  p.Block("summary", {"phase  new", "goods    1"});
                                  p.Finish();
                                  p.Line("exit", "0");
                                },
                                "goods" + kClear + "phase  new\ngoods    1\ngoods" + kClear + "exit: 0\n"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PhaseName, NamesEveryPhaseCode) {
  EXPECT_EQ(PhaseName(0), "all phases done");
  EXPECT_EQ(PhaseName(503), "contractors");
  EXPECT_EQ(PhaseName(530), "removing invoices");
  // A code without a name gives "unknown phase".
  EXPECT_EQ(PhaseName(1), "unknown phase");
}

}  // namespace
}  // namespace zv::crmctl
