#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zv::crmctl {

// Prints what crmctl does and what the importer reports, one line per event,
// each beginning with a fixed prefix ("status: ", "phase: ", ...) so that
// scripts can follow a run. A text with line breaks inside continues on lines
// beginning with the prefix's word and "+ ". On a terminal, progress is one bar
// redrawn in place instead of a line per step.
class ReportPrinter {
 public:
  ReportPrinter(std::FILE* out, bool terminal);
  ReportPrinter(const ReportPrinter&) = delete;
  ReportPrinter& operator=(const ReportPrinter&) = delete;

  // "word: text", continued as "word+ line" for each further line of text.
  void Line(std::string_view word, std::string_view text);
  void ProgressRange(std::int64_t range);
  void ProgressPosition(std::int64_t position);
  void Phase(std::int64_t code);
  // Ends a progress bar left on the screen.
  void Finish();

 private:
  void ClearBar();
  void DrawBar();

  std::FILE* out_;
  bool terminal_;
  bool bar_shown_ = false;
  std::int64_t range_ = 0;
  std::int64_t position_ = 0;
};

// The name of a phase code of the run, as crmctl prints it.
std::string_view PhaseName(std::int64_t code);

}  // namespace zv::crmctl
