#pragma once

#include <string>
#include <string_view>

namespace zv {

class SourceQuery;

// What the timed open writes to: the run log of the import thread.
class TimedOpenLog {
 public:
  virtual ~TimedOpenLog() = default;
  // A status line (run log and CRM).
  virtual void AddLog(const std::string& line) = 0;
  // A new progress range; a range of 0 sends nothing.
  virtual void ProgressStart(int position, int range) = 0;
};

// Opens the query and reads its whole result, logging (when `log`) the open and
// fetch times, the row count and the new progress range, each line after `indent`.
// Errors of the query pass to the caller.
void OpenTimed(SourceQuery& query, bool log, std::string_view indent, TimedOpenLog& run_log);

}  // namespace zv
