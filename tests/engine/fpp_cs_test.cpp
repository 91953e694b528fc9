/*
 * Tests the import thread base by subclassing it as ScenarioThread, whose run is a lambda given by
 * each test and whose end handler quits the event loop. FppCsTest::Run gives the thread its
 * options (detailed log, log directory, branch), points it at a ReplyRecorder standing for the CRM
 * window, resumes it and spins the loop until the end handler or a 60-second guard stops it.
 * Afterwards the recorded reports are filtered by message id, and the log directory is checked for
 * snapshot, final-log and trace files. The tests compare what goes into the run log with what is
 * sent to the CRM, and check progress thinning and the analysis period start.
 */
#include "engine/fpp_cs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/control_channel.h"
#include "platform/control_messages.h"
#include "platform/error.h"
#include "platform/event_loop.h"
#include "platform/system.h"
#include "tests/support/channel.h"
#include "tests/support/files.h"
#include "tests/support/reply_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_shape.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using platform::EventLoop;
using Report = test::ReplyRecorder::Received;

using test::DigitShape;
using test::FileNames;
using test::ReadCrLfLines;

// The thread base with a scenario as its run. The scenario sees the protected
// state through the using-declarations below.
class ScenarioThread : public TFppCS {
 public:
  using Scenario = std::function<void(ScenarioThread&)>;

  // The loop is kept so that OnEnd can quit it from the end of the run, which is what lets
  // FppCsTest::Run return.
  ScenarioThread(EventLoop& loop, platform::WindowHandle crm, Scenario scenario)
      : TFppCS(loop, crm), loop_(loop), scenario_(std::move(scenario)) {}

  using TFppCS::LogLines;
  using TFppCS::StartTick;

  // Copied right after the scenario returns, so it does not hold lines that the end handling adds
  // later, such as the interruption notice of a terminated run.
  std::vector<std::string> log_at_run_end;  // LogLines when the scenario returned
  // Set only in OnEnd; Run checks it to tell a real end from a stop by the guard timer.
  bool ended = false;

 protected:
  void Execute() override {
    scenario_(*this);
    log_at_run_end = LogLines;
  }
  void OnEnd() override {
    // The base handler runs first, so its reports and files are all done before the loop quits and
    // the test looks at them.
    TFppCS::OnEnd();
    ended = true;
    loop_.Quit();
  }

 private:
  EventLoop& loop_;
  Scenario scenario_;
};

class FppCsTest : public ::testing::Test {
 protected:
  // Runs the scenario as a whole import run and returns when its end handler is done.
  std::shared_ptr<ScenarioThread> Run(ScenarioThread::Scenario scenario) {
    EventLoop loop;
    // The recorder's handle is the window the thread reports to; its messages are collected after
    // the loop stops.
    auto crm = std::make_unique<test::ReplyRecorder>();
    auto thread = std::make_shared<ScenarioThread>(loop, crm->Handle(), std::move(scenario));
    TOpcjeGImp opcje;
    opcje.LogSzczegolowy = detailed_log;
    // An empty log_dir means the fixture's temp dir; a path that does not exist makes the log
    // writes fail.
    opcje.Katalog1 = log_dir.empty() ? Dir().string() : log_dir;
    thread->SetBranch(branch, false);
    thread->SetPriorityBelowNormal();
    thread->HandOver(opcje, false, "");
    // Guards the test against a run that never ends; no timing is asserted.
    loop.StartTimer(std::chrono::seconds(60), [&] {
      ADD_FAILURE() << "the run did not end";
      loop.Quit();
    });
    // Resume starts the scenario only after all setup calls; loop.Run then blocks until OnEnd or
    // the timer calls Quit.
    thread->Resume();
    loop.Run();
    EXPECT_TRUE(thread->ended);
    reports = crm->Messages();
    return thread;
  }

  std::vector<std::string> Texts(std::uint32_t id) const {
    std::vector<std::string> texts;
    for (const auto& r : reports)
      if (r.id == id) texts.push_back(r.text.value_or("<no atom>"));
    return texts;
  }
  std::vector<Report> Of(std::uint32_t id) const {
    std::vector<Report> of;
    for (const auto& r : reports)
      if (r.id == id) of.push_back(r);
    return of;
  }

  // The setup of the next Run.
  bool detailed_log = false;
  // -1 gives file names with no ODDZIAL part; 0 and up give "ODDZIAL#n" in the name.
  int branch = -1;
  std::string log_dir;  // the fixture's temp dir when empty

  const fs::path& Dir() const { return dir_.Path(); }

  std::vector<Report> reports;  // of the last Run, in order

 private:
  test::PrivateChannel channel_;
  test::TempDir dir_;
};

TEST_F(FppCsTest, RejectionIsLoggedEveryTimeAndSentOnce) {
  auto thread = Run([](ScenarioThread& t) {
    t.AddRejection("Brak NIP: Kowalski");
    t.AddRejection("Brak NIP: Kowalski");
    // Differs from the first text only in case, so it counts as new and is sent too.
    t.AddRejection("brak nip: kowalski");  // another text: the comparison keeps case
    t.AddRejection("Brak NIP: Kowalski");
  });
  EXPECT_EQ(thread->log_at_run_end,
            (std::vector<std::string>{"ODRZUT: Brak NIP: Kowalski", "ODRZUT: Brak NIP: Kowalski",
                                      "ODRZUT: brak nip: kowalski", "ODRZUT: Brak NIP: Kowalski"}));
  // Each rejection is logged every time with the "ODRZUT: " prefix, but each distinct text goes to
  // the CRM only once, in order of first use.
  EXPECT_EQ(Texts(msg::kRejection), (std::vector<std::string>{"Brak NIP: Kowalski", "brak nip: kowalski"}));
  EXPECT_TRUE(Texts(msg::kStatusLine).empty());
  // The lparam is the text's length: "Brak NIP: Kowalski" has 18 characters.
  EXPECT_EQ(Of(msg::kRejection)[0].lparam, 18);
}

TEST_F(FppCsTest, LongTextsAreCutForTheCrmOnly) {
  const std::string status(300, 'x');
  std::string polish;
  // 300 two-byte characters, 600 bytes, so a cut by bytes and a cut by characters give different
  // results.
  for (int i = 0; i < 300; ++i) polish += "ą";
  auto thread = Run([&](ScenarioThread& t) {
    t.AddLog(status);
    t.AddLog(polish);
    t.AddRejection(polish);
    t.ReportError(polish);
  });
  // The run log keeps every text whole; the ReportError text does not go into the log at all.
  EXPECT_EQ(thread->log_at_run_end, (std::vector<std::string>{status, polish, "ODRZUT: " + polish}));
  std::string polish255;
  for (int i = 0; i < 255; ++i) polish255 += "ą";
  EXPECT_EQ(Texts(msg::kStatusLine), (std::vector<std::string>{std::string(255, 'x'), polish255}));
  EXPECT_EQ(Texts(msg::kRejection), std::vector<std::string>{polish255});
  EXPECT_EQ(Texts(msg::kErrorText), std::vector<std::string>{polish255});
  // Every report except the end of run carries its text length, here 255 after the cut.
  for (const auto& r : reports)
    if (r.id != msg::kEndOfRun) {
      EXPECT_EQ(r.lparam, 255) << "length in characters, not bytes";
    }
}

TEST_F(FppCsTest, EmptyTextsTravelAsOneSpace) {
  auto thread = Run([](ScenarioThread& t) {
    t.AddLog("");
    t.AddRejection("");
  });
  EXPECT_EQ(thread->log_at_run_end, (std::vector<std::string>{"", "ODRZUT: "}));
  ASSERT_EQ(Of(msg::kStatusLine).size(), 1u);
  // An empty text goes to the CRM as a single space with length 1, while the log keeps it empty.
  EXPECT_EQ(Of(msg::kStatusLine)[0].text, " ");
  EXPECT_EQ(Of(msg::kStatusLine)[0].lparam, 1);
  EXPECT_EQ(Texts(msg::kRejection), std::vector<std::string>{" "});
}

TEST_F(FppCsTest, DetailLinesOnlyWithDetailedLoggingAndNeverSent) {
  for (bool detailed : {false, true}) {
    SCOPED_TRACE(detailed ? "detailed" : "plain");
    detailed_log = detailed;
    auto thread = Run([](ScenarioThread& t) {
      t.AddDetail("KH DOD 1");
      t.AddLogOnly("tylko log");
    });
    const std::vector<std::string> expected =
        detailed ? std::vector<std::string>{"KH DOD 1", "tylko log"} : std::vector<std::string>{"tylko log"};
    EXPECT_EQ(thread->log_at_run_end, expected);
    // Neither a detail line nor a log-only line is sent as a status line, in either mode.
    EXPECT_TRUE(Texts(msg::kStatusLine).empty());
  }
}

struct ProgressCase {
  int range;
  int rows;
  // Positions expected, in order; the range report itself is checked apart.
  std::vector<int> positions;  // posted, in order
};

std::ostream& operator<<(std::ostream& os, const ProgressCase& c) { return os << "range " << c.range; }

std::vector<int> Sequence(int first, int last, int step) {
  std::vector<int> v;
  for (int i = first; i <= last; i += step) v.push_back(i);
  return v;
}

class ProgressTest : public FppCsTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressTest, RangeIsSentAndPositionsAreThinned) {
  const ProgressCase& c = GetParam();
  Run([&](ScenarioThread& t) {
    t.ProgressStart(0, c.range);
    for (int i = 0; i < c.rows; ++i) t.ProgressStep();
    // A send from the same thread is handled after every earlier post.
    t.AddLog("koniec");
  });
  std::vector<int> positions;
  std::vector<platform::LParam> ranges;
  for (const auto& r : Of(msg::kProgress)) {
    // The range must come before every position; a range after one fails the test.
    if (r.wparam == msg::kProgressRange) {
      EXPECT_TRUE(positions.empty()) << "range after a position";
      ranges.push_back(r.lparam);
    } else {
      EXPECT_EQ(r.wparam, msg::kProgressPosition);
      positions.push_back(static_cast<int>(r.lparam));
    }
  }
  EXPECT_EQ(ranges, std::vector<platform::LParam>{c.range});
  EXPECT_EQ(positions, c.positions);
}

std::vector<int> Thousand() {
  auto v = Sequence(2, 1000, 2);
  v.push_back(1001);  // the last row of the range is always posted
  return v;
}

// The cases fit a step of range / 500 in integer division, at least 1: 499 and 500 post every row,
// 1000 and 1001 every second row, 2500 every fifth, and the last row of the range is always
// posted, as 1001 shows.
INSTANTIATE_TEST_SUITE_P(Ranges, ProgressTest,
                         ::testing::Values(ProgressCase{1, 1, {1}}, ProgressCase{499, 499, Sequence(1, 499, 1)},
                                           ProgressCase{500, 500, Sequence(1, 500, 1)},
                                           ProgressCase{1000, 1000, Sequence(2, 1000, 2)},
                                           ProgressCase{1001, 1001, Thousand()},
                                           ProgressCase{2500, 2500, Sequence(5, 2500, 5)}));

// A zero range sends neither a range report nor any position.
TEST_F(FppCsTest, RangeZeroSendsNothing) {
  Run([](ScenarioThread& t) {
    t.ProgressStart(0, 0);
    t.AddLog("koniec");
  });
  EXPECT_TRUE(Of(msg::kProgress).empty());
}

// From 997 the steps reach 998, 999 and 1000; with a step of 2, 999 is skipped and 1000 is posted
// as the range's end, so three reports: the range, 998, 1000.
TEST_F(FppCsTest, ProgressCountsOnFromTheStartPosition) {
  Run([](ScenarioThread& t) {
    t.ProgressStart(997, 1000);
    for (int i = 0; i < 3; ++i) t.ProgressStep();
    t.AddLog("koniec");
  });
  const auto progress = Of(msg::kProgress);
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[1].lparam, 998);
  EXPECT_EQ(progress[2].lparam, 1000);
}

TEST_F(FppCsTest, SnapshotNamesCarryTheBranchAndAreDeletedAfterANormalRun) {
  struct Case {
    int branch;
    const char* snapshot;
  };
  for (const Case c : {Case{-1, "FPPCS_PRACUJE.log"}, Case{0, "FPPCS_ODDZIAL#0_PRACUJE.log"},
                       Case{7, "FPPCS_ODDZIAL#7_PRACUJE.log"}}) {
    SCOPED_TRACE(c.snapshot);
    std::vector<std::string> files_during_run;
    branch = c.branch;
    Run([&](ScenarioThread& t) {
      t.AddLog("faza 1");
      t.SaveRunLog(true);
      // Listed inside the scenario, while the run is still going, so the snapshot file is still
      // there.
      files_during_run = FileNames(Dir());
    });
    EXPECT_EQ(files_during_run, std::vector<std::string>{c.snapshot});
    // A normal run without detailed logging deletes its snapshot and writes no final log.
    EXPECT_TRUE(FileNames(Dir()).empty()) << "no run-log file remains without detailed logging";
  }
}

TEST_F(FppCsTest, SnapshotHoldsTheLogSoFarWithTheRunTime) {
  std::vector<std::string> snapshot;
  Run([&](ScenarioThread& t) {
    // Starts the run clock here, so the run time in the snapshot is measured from this point.
    t.StartTick = platform::TickCount();
    t.AddLog("Początek");
    t.AddLogOnly("zażółć gęślą jaźń");
    t.SaveRunLog(true);
    snapshot = ReadCrLfLines(Dir() / "FPPCS_PRACUJE.log");
  });
  ASSERT_EQ(snapshot.size(), 4u);
  EXPECT_EQ(snapshot[0], "Początek");
  EXPECT_EQ(snapshot[1], "zażółć gęślą jaźń");
  // DigitShape turns every digit into 9; the fraction of a second may have one, two or three
  // digits.
  const std::string run_time = DigitShape(snapshot[2]);
  EXPECT_TRUE(run_time == "Czas pracy importu: 99:99:99.9" || run_time == "Czas pracy importu: 99:99:99.99" ||
              run_time == "Czas pracy importu: 99:99:99.999")
      << snapshot[2];
  EXPECT_EQ(snapshot[3], "");
  const auto status = Texts(msg::kStatusLine);
  // The snapshot also sends its run-time line and its empty line, as a single space; the log-only
  // line is not sent.
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[1], snapshot[2]);
  EXPECT_EQ(status[2], " ");
}

TEST_F(FppCsTest, TerminatedRunKeepsItsSnapshotAndSaysSo) {
  detailed_log = true;
  branch = 0;
  Run([](ScenarioThread& t) {
    t.AddLog("faza 1");
    t.SaveRunLog(true);
    // Ending the run this way makes the end report carry 1 in its wparam and adds the interruption
    // notice.
    t.Terminate();
  });
  const auto status = Texts(msg::kStatusLine);
  ASSERT_GE(status.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(status.end() - 3, status.end()),
            (std::vector<std::string>{" ", "IMPORT PRZERWANY!", " "}));
  const auto ends = Of(msg::kEndOfRun);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].wparam, 1);
  // The end report comes last, after the interruption lines.
  EXPECT_EQ(reports.back().id, msg::kEndOfRun);

  const auto files = FileNames(Dir());
  // A terminated run keeps its snapshot next to the final log, unlike a normal run, which deletes
  // it.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(files[0].starts_with("FPPCS_ODDZIAL#0_")) << files[0];
  // The final log name holds the branch, a date and hour.minute, all digits shown as 9.
  EXPECT_EQ(DigitShape(files[0]), "FPPCS_ODDZIAL#9_9999-99-99_99.99.log");
  EXPECT_EQ(files[1], "FPPCS_ODDZIAL#0_PRACUJE.log");
  const auto final_log = ReadCrLfLines(Dir() / files[0]);
  ASSERT_GE(final_log.size(), 3u);
  EXPECT_EQ(final_log[0], "faza 1");
  EXPECT_EQ(std::vector<std::string>(final_log.end() - 3, final_log.end()),
            (std::vector<std::string>{"", "IMPORT PRZERWANY!", ""}));
}

TEST_F(FppCsTest, FinalLogOnlyWithDetailedLogging) {
  for (bool detailed : {false, true}) {
    SCOPED_TRACE(detailed ? "detailed" : "plain");
    detailed_log = detailed;
    Run([](ScenarioThread& t) { t.AddLog("Cały import zakończony pomyślnie!"); });
    const auto files = FileNames(Dir());
    const auto ends = Of(msg::kEndOfRun);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].wparam, 0);
    if (!detailed) {
      EXPECT_TRUE(files.empty());
      continue;
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(DigitShape(files[0]), "FPPCS_9999-99-99_99.99.log");
    EXPECT_EQ(test::ReadFile(Dir() / files[0]), "Cały import zakończony pomyślnie!\r\n");
    fs::remove(Dir() / files[0]);
  }
}

TEST_F(FppCsTest, EndTraceWithTheMarkerFile) {
  // The marker is looked for in the log directory; its content does not matter here.
  test::WriteFile(Dir() / "debug_import.txt", "\n");
  Run([](ScenarioThread&) {});
  const auto lines = ReadCrLfLines(Dir() / "debug_import.log");
  // Each run appends five "Koniec sc" lines, numbered 1 to 5.
  ASSERT_EQ(lines.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    // The time is left out at midnight.
    const std::string& line = lines[static_cast<std::size_t>(i)];
    EXPECT_TRUE(line.ends_with("Koniec sc " + std::to_string(i + 1))) << line;
    const std::string shape = DigitShape(line);
    EXPECT_TRUE(shape == "99.99.9999 99:99:99 Koniec sc 9" || shape == "99.99.9999 Koniec sc 9") << line;
  }
  // A second run appends.
  Run([](ScenarioThread&) {});
  EXPECT_EQ(ReadCrLfLines(Dir() / "debug_import.log").size(), 10u);
}

TEST_F(FppCsTest, NoEndTraceWithoutTheMarkerFile) {
  // A directory with the marker's name does not turn the trace on.
  fs::create_directory(Dir() / "debug_import.txt");  // a directory is no marker
  Run([](ScenarioThread&) {});
  EXPECT_FALSE(fs::exists(Dir() / "debug_import.log"));
}

TEST_F(FppCsTest, SnapshotThatCannotBeWrittenRaisesFileError) {
  const std::string missing = (Dir() / "brak").string();
  bool raised = false;
  log_dir = missing;
  Run([&](ScenarioThread& t) {
    try {
      t.SaveRunLog(true);
    } catch (const FileError& e) {
      raised = true;
      // The error message names the directory that could not be written.
      EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
  });
  EXPECT_TRUE(raised);
}

// The CRM closes the importer only after the end report: a final log that
// cannot be written is reported, and the end report still follows.
TEST_F(FppCsTest, FailedFinalLogIsReportedAndTheEndStillReported) {
  const std::string missing = (Dir() / "brak").string();
  detailed_log = true;
  log_dir = missing;
  Run([](ScenarioThread& t) { t.AddLog("faza 1"); });
  // Exactly three reports: the status line "faza 1", the error and then the end report.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[1].id, msg::kErrorText);
  const std::string error = reports[1].text.value_or("");
  EXPECT_TRUE(error.starts_with("Podczas pracy wystąpił wyjątek: \r\n")) << error;
  // The error text ends with the exception's type name, after a CRLF.
  EXPECT_TRUE(error.ends_with("\r\nFileError")) << error;
  EXPECT_EQ(reports[2].id, msg::kEndOfRun);
  EXPECT_EQ(reports[2].wparam, 0);
}

// The CRM hears what the database said, on its line; which statement said it
// is written into the run log, and only there.
TEST_F(FppCsTest, FailedStatementIsNamedInTheRunLogOnly) {
  detailed_log = true;
  // A database error with its message, error code and the statement that failed.
  const Error failed("Dynamic SQL Error\n-Table unknown\n-TOWARY", 335544569, "select *\r\nfrom TOWARY");
  auto thread = Run([&](ScenarioThread& t) {
    t.AddLog("faza 1");
    t.ReportException(failed);
    t.ReportException(FileError("brak katalogu"));
  });
  // Only the statement goes into the log, with its CRLF turned into a space; the FileError adds no
  // log line.
  EXPECT_EQ(thread->log_at_run_end, (std::vector<std::string>{"faza 1", "Błąd w poleceniu SQL: select * from TOWARY"}));
  EXPECT_EQ(
      Texts(msg::kErrorText),
      (std::vector<std::string>{"Podczas pracy wystąpił wyjątek: \r\nDynamic SQL Error -Table unknown -TOWARY\r\nError",
                                "Podczas pracy wystąpił wyjątek: \r\nbrak katalogu\r\nFileError"}));
  EXPECT_EQ(Texts(msg::kStatusLine), std::vector<std::string>{"faza 1"});
  const auto files = FileNames(Dir());
  ASSERT_EQ(files.size(), 1u);
  // The final log holds just what LogLines held when the scenario returned.
  EXPECT_EQ(ReadCrLfLines(Dir() / files[0]), thread->log_at_run_end);
}

struct PeriodCase {
  int n;
  TDateTime today;
  TDateTime start;
};

std::ostream& operator<<(std::ostream& os, const PeriodCase& c) { return os << "n=" << c.n; }

class AnalysisPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(AnalysisPeriodTest, DaysBackOrWholeMonthsBack) {
  // A negative n counts days back (-1 from 2024-03-01 gives the leap day 2024-02-29); 0 gives the
  // first of the current month; a positive n gives the first of the month n months back (14 from
  // 2024-01-01 gives 2022-11-01).
  EXPECT_EQ(TFppCS::AnalysisPeriodStart(GetParam().n, GetParam().today), GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(Table, AnalysisPeriodTest,
                         ::testing::Values(PeriodCase{-1, EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 29)},
                                           PeriodCase{-30, EncodeDate(2024, 3, 15), EncodeDate(2024, 2, 14)},
                                           PeriodCase{0, EncodeDate(2024, 3, 15), EncodeDate(2024, 3, 1)},
                                           PeriodCase{1, EncodeDate(2024, 3, 31), EncodeDate(2024, 2, 1)},
                                           PeriodCase{3, EncodeDate(2024, 2, 10), EncodeDate(2023, 11, 1)},
                                           PeriodCase{14, EncodeDate(2024, 1, 1), EncodeDate(2022, 11, 1)}));

}  // namespace
}  // namespace zv
