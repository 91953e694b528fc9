/*
 * Turns the importer's status lines into per-phase counter rows. Status matches each line in turn
 * against phase openings, the run-time line, the rate line and the totals lines. Open and Close
 * keep open_ and target_ consistent with the time a phase started. SummaryTable then formats the
 * rows for the printer.
 */
#include "tools/crmctl/run_summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace zv::crmctl {
namespace {

// Pairs an exact opening status line with the phase name shown in the table.
struct Opening {
  std::string_view line;
  std::string_view phase;
};

// The first status line of each phase, and the name the table gives it.
constexpr std::array<Opening, 10> kOpenings = {{
    {"Analiza usuniętych towarów ...", "archiving goods"},
    {"Import towarów...", "goods"},
    {"Import kontrahentów i osób kontaktowych...", "contractors"},
    {"Import nagłówków faktur...", "invoice headers"},
    {"Import elementów faktur...", "invoice items"},
    {"Import zapisów księgowych do faktur...", "invoice payments"},
    {"Rozpoczynam usuwanie faktur skasowanych lub zmodyfikowanych ...", "removing invoices"},
    {"Analiza usuniętych pozycji dokumentów magazynowych ...", "removing warehouse items"},
    {"Import nagłówków dokumentów magazynowych...", "warehouse headers"},
    {"Import pozycji dokumentów magazynowych...", "warehouse items"},
}};

// The contractors phase reports its contact persons on totals of their own.
constexpr std::string_view kContactsHeading = "Osoby kontaktowe";
// Name of the extra row that takes the contact-person totals of the contractors phase.
constexpr std::string_view kContactsPart = "contact persons";
constexpr std::string_view kRunTimeLine = "Czas pracy importu: ";
constexpr std::string_view kRateEnd = " dokumentów/s";
// Totals of a phase are indented by at most this; pages by more.
constexpr std::size_t kTotalsIndent = 2;

std::string_view Trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(" \r\n");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \r\n") - begin + 1);
}

// The whole number at the start of `text`; none when it does not start with a digit.
std::optional<std::int64_t> LeadingNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// Non-empty and ASCII digits only, so the rate line is recognised only when nothing but a number
// precedes its ending.
bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t>* CounterOf(PhaseTotals& row, std::string_view label) {
  if (label == "Nowych") return &row.added;
  if (label == "starych" || label == "bez zmian") return &row.unchanged;
  if (label == "zaktualizowanych") return &row.updated;
  if (label == "Usunięto") return &row.removed;
  // Every label not listed above, including unknown ones, counts towards rejected.
  return &row.rejected;
}

PhaseTotals Named(std::string name) {
  PhaseTotals phase;
  phase.name = std::move(name);
  return phase;
}

std::string Shown(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "-"; }

}  // namespace

// The checks run in order: opening lines first, then the run-time line, then the totals of an open
// phase only.
bool RunSummary::Status(std::string_view text, std::chrono::milliseconds at) {
  for (const Opening& opening : kOpenings) {
    if (text == opening.line) {
      Open(std::string(opening.phase), at);
      return true;
    }
  }
  if (text.starts_with(kRunTimeLine)) {
    Close(at);
    return false;
  }
  if (!open_) return false;
  // An all-space line has no non-space character: npos becomes the full size, the body is empty
  // and the line is dropped further down.
  const std::size_t indent = std::min(text.find_first_not_of(' '), text.size());
  if (indent > kTotalsIndent) return false;
  const std::string_view body = text.substr(indent);
  // A rate line must sit at exactly two spaces; a later rate line of the same phase overwrites an
  // earlier one.
  if (indent == kTotalsIndent && body.ends_with(kRateEnd) && IsDigits(body.substr(0, body.size() - kRateEnd.size()))) {
    phases_[*open_].rows_per_second = LeadingNumber(body);
    return false;
  }
  // A line is treated as totals only if it holds "Nowych: " anywhere or starts with the removal
  // word.
  if (body.find("Nowych: ") == std::string_view::npos && !body.starts_with("Usunięto: ")) return false;
  const std::string_view heading = Trimmed(body.substr(0, body.find_first_of("\r\n")));
  // A contact-person heading opens a separate row; its totals and those after it go there until
  // the phase closes or another opens, and the row gets no elapsed time.
  if (heading == kContactsHeading) {
    phases_.push_back(Named(std::string(kContactsPart)));
    target_ = phases_.size() - 1;
  }
  // With no part row, totals go to the open phase itself.
  AddCounters(phases_[target_.value_or(*open_)], body);
  return false;
}

void RunSummary::Phase(std::int64_t, std::chrono::milliseconds at) {
  // A phase code announces the next phase: whatever ran before has ended.
  Close(at);
}

void RunSummary::End(std::chrono::milliseconds at) { Close(at); }

std::optional<std::string> RunSummary::CurrentPhase() const {
  if (!open_) return std::nullopt;
  return phases_[*open_].name;
}

void RunSummary::Open(std::string name, std::chrono::milliseconds at) {
  // Opening a phase closes any still open, so a missing run-time line still ends the previous
  // phase at this line's time.
  Close(at);
  phases_.push_back(Named(std::move(name)));
  open_ = phases_.size() - 1;
  target_.reset();
  opened_at_ = at;
}

void RunSummary::Close(std::chrono::milliseconds at) {
  if (!open_) return;
  // Elapsed is measured from the opening line to the closing event, e.g. opened at 2000 ms and
  // closed at 14500 ms gives 12500 ms.
  phases_[*open_].elapsed = at - opened_at_;
  open_.reset();
  target_.reset();
}

// "Nowych: 5, starych: 0, ..." with line breaks anywhere between the items;
// an item without a number after its last ": " (a heading) is passed over.
void RunSummary::AddCounters(PhaseTotals& row, std::string_view counters) {
  while (!counters.empty()) {
    // Items end at a comma or a line break, so a line break between items is accepted.
    const std::size_t end = std::min(counters.find_first_of(",\r\n"), counters.size());
    const std::string_view item = Trimmed(counters.substr(0, end));
    // Skips the separator too, without running past the end of the text.
    counters.remove_prefix(std::min(end + 1, counters.size()));
    // The last ": " of an item is used, so a heading line joined to its first item still yields
    // that item's label.
    const std::size_t colon = item.rfind(": ");
    if (colon == std::string_view::npos) continue;
    const std::optional<std::int64_t> value = LeadingNumber(item.substr(colon + 2));
    if (!value) continue;
    std::optional<std::int64_t>& counter = *CounterOf(row, Trimmed(item.substr(0, colon)));
    // Counters add up, so the same label reported twice in a phase is summed: "Nowych: 5" and then
    // "Nowych: 3" give 8.
    counter = counter.value_or(0) + *value;
  }
}

std::vector<std::string> SummaryTable(const std::vector<PhaseTotals>& phases) {
  // The name column is at least as wide as the "phase" header, otherwise as wide as the longest
  // phase name.
  std::size_t name_width = std::string_view("phase").size();
  for (const PhaseTotals& phase : phases) name_width = std::max(name_width, phase.name.size());
  const auto line = [&](std::string_view name, const std::array<std::string, 7>& cells) {
    return fmt::format("{:<{}}  {:>7}  {:>9}  {:>7}  {:>7}  {:>8}  {:>7}  {:>8}", name, name_width, cells[0], cells[1],
                       cells[2], cells[3], cells[4], cells[5], cells[6]);
  };
  std::vector<std::string> lines = {
      line("phase", {"new", "unchanged", "updated", "removed", "rejected", "rows/s", "time"})};
  for (const PhaseTotals& phase : phases) {
    // One decimal of seconds, e.g. 12500 ms gives "12.5 s"; a part row without elapsed time shows
    // "-".
    const std::string time = phase.elapsed ? fmt::format("{:.1f} s", phase.elapsed->count() / 1000.0) : "-";
    lines.push_back(
        line(phase.name, {Shown(phase.added), Shown(phase.unchanged), Shown(phase.updated), Shown(phase.removed),
                          Shown(phase.rejected), Shown(phase.rows_per_second), time}));
  }
  return lines;
}

}  // namespace zv::crmctl
