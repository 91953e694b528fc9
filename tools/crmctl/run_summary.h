#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::crmctl {

// What one phase of a run did, as its status lines told it. A counter the
// phase never reported stays empty (an import reports no removals, a removal
// no new rows).
struct PhaseTotals {
  std::string name;
  std::optional<std::int64_t> added, unchanged, updated, removed;
  // Every other counter of the phase's totals: rows it did not import (no
  // contractor, no header, an unsupported type, too many matches, skipped...).
  std::optional<std::int64_t> rejected;
  std::optional<std::int64_t> rows_per_second;  // the phase's own rate line
  // From the phase's opening line to its end; none for a part of a phase
  // (the contact persons of the contractors phase).
  std::optional<std::chrono::milliseconds> elapsed;

  bool operator==(const PhaseTotals&) const = default;
};

// Gathers the per-phase numbers of a run from the status lines it sends, in
// the order they come, with the time each arrived:
//  - each phase opens with a line of its own ("Import towarów...");
//  - its totals are lines indented by at most two spaces: "Nowych: n, starych: n,
//    ..." (page totals, indented by four, are not counted again), the
//    removals "Usunięto: n ...", and its rate "  n dokumentów/s";
//  - it ends with the run-time line written after every phase ("Czas pracy
//    importu: ..."), or where the next phase, the end of all phases or the end
//    of the run comes first.
class RunSummary {
 public:
  // True when the line opened a phase.
  bool Status(std::string_view text, std::chrono::milliseconds at);
  // Phase code 0 (all phases done) ends the phase still open.
  void Phase(std::int64_t code, std::chrono::milliseconds at);
  void End(std::chrono::milliseconds at);

  const std::vector<PhaseTotals>& Phases() const { return phases_; }
  // The phase open now; none between phases.
  std::optional<std::string> CurrentPhase() const;

 private:
  void Open(std::string name, std::chrono::milliseconds at);
  void Close(std::chrono::milliseconds at);
  void AddCounters(PhaseTotals& row, std::string_view counters);

  std::vector<PhaseTotals> phases_;
  std::optional<std::size_t> open_;    // the phase running, an index into phases_
  std::optional<std::size_t> target_;  // where totals go: the open phase or a part of it
  std::chrono::milliseconds opened_at_{0};
};

// The phases as a table with a header line, one line per phase, the numbers
// right-aligned and "-" where a phase has no value.
std::vector<std::string> SummaryTable(const std::vector<PhaseTotals>& phases);

}  // namespace zv::crmctl
