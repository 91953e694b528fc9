#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::crmctl {

// Prints what crmctl does and what the importer reports, one line per event,
// each beginning with a fixed prefix ("status: ", "phase: ", ...) so that
// scripts can follow a run. A text with line breaks inside continues on lines
// beginning with the prefix's word and "+ ".
//
// On a terminal the last line is a bar redrawn in place: the phase running,
// and from its progress range on the position, the share done and the rate
// since the range came. Every other line is printed above it, so that the
// lines scroll and the bar stays at the bottom; progress makes no lines.
class ReportPrinter {
 public:
  using Clock = std::function<std::chrono::milliseconds()>;

  // `columns`: the terminal's width, to which the bar is cut (0: not known).
  ReportPrinter(std::FILE* out, bool terminal, int columns = 0, Clock clock = SteadyMilliseconds);
  ReportPrinter(const ReportPrinter&) = delete;
  ReportPrinter& operator=(const ReportPrinter&) = delete;

  // From now on every event line begins with the seconds since this call,
  // to the millisecond ("12.345 phase: 517 payments"): how a script times a
  // run's phases without reading the lines while the run goes on.
  void StampLines();
  // "word: text", continued as "word+ line" for each further line of text.
  void Line(std::string_view word, std::string_view text);
  // Lines shown as they are on a terminal, and as "word: line" otherwise.
  void Block(std::string_view word, const std::vector<std::string>& lines);
  void ProgressRange(std::int64_t range);
  void ProgressPosition(std::int64_t position);
  // "phase: code name"; on a terminal the bar names that phase from now on.
  void Phase(std::int64_t code);
  // The name of the phase running, as learnt from its first status line; the
  // bar starts afresh with it.
  void Activity(std::string_view name);
  // Ends a bar left on the screen; nothing more is drawn.
  void Finish();

  static std::chrono::milliseconds SteadyMilliseconds();

 private:
  void ClearBar();
  void DrawBar();
  std::string BarText() const;

  std::FILE* out_;
  bool terminal_;
  std::size_t columns_;
  Clock clock_;
  std::optional<std::chrono::milliseconds> stamp_start_;
  bool drawn_ = false;
  std::string activity_;
  std::int64_t range_ = 0;
  std::int64_t position_ = 0;
  std::chrono::milliseconds range_start_{0};
};

// The name of a phase code of the run, as crmctl prints it.
std::string_view PhaseName(std::int64_t code);

}  // namespace zv::crmctl
