/*
 * Formats events as prefixed lines on a FILE, and on a terminal keeps one progress bar as the last
 * line. Each write clears the bar, prints, redraws the bar and flushes, so ClearBar and DrawBar
 * always come in pairs around output. Range, position and activity are the bar's state; the
 * injected clock drives the timestamps and the rate.
 */
#include "tools/crmctl/report_printer.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace zv::crmctl {
namespace {

// Characters between the brackets; each one stands for a 100/30 share of the range.
constexpr int kBarWidth = 30;
// A rate over a shorter time says little: it is shown from then on.
constexpr std::chrono::milliseconds kRateAfter{250};
// Moves to the start of the line and clears it.
constexpr const char* kClearLine = "\r\033[K";

}  // namespace

std::string_view PhaseName(std::int64_t code) {
  switch (code) {
    case 0: return "all phases done";
    case 502: return "goods";
    case 503: return "contractors";
    case 516: return "invoices";
    case 517: return "payments";
    case 530: return "removing invoices";
    case 532: return "warehouse headers";
    case 533: return "warehouse items / removing deleted warehouse items";
    default: return "unknown phase";
  }
}

std::chrono::milliseconds ReportPrinter::SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

ReportPrinter::ReportPrinter(std::FILE* out, bool terminal, int columns, Clock clock)
    : out_(out),
      terminal_(terminal),
      columns_(static_cast<std::size_t>(std::max(columns, 0))),
      clock_(std::move(clock)) {}

void ReportPrinter::StampLines() { stamp_start_ = clock_(); }

void ReportPrinter::Line(std::string_view word, std::string_view text) {
  ClearBar();
  std::string stamp;
  if (stamp_start_) {
    const std::int64_t ms = (clock_() - *stamp_start_).count();
    // Milliseconds as seconds with three decimals: 12345 ms gives "12.345 ".
    stamp = fmt::format("{}.{:03} ", ms / 1000, ms % 1000);
  }
  std::string separator = ": ";
  for (;;) {
    const auto end = text.find_first_of("\r\n");
    std::fprintf(out_, "%s%.*s%s%.*s\n", stamp.c_str(), static_cast<int>(word.size()), word.data(), separator.c_str(),
                 static_cast<int>(std::min(end, text.size())), text.data());
    if (end == std::string_view::npos) break;
    // CR LF, a lone CR and a lone LF each end one line.
    const bool crlf = text.substr(end, 2) == "\r\n";
    // The text is consumed line by line; after the first line the separator turns into "+ ".
    text.remove_prefix(end + (crlf ? 2 : 1));
    separator = "+ ";
  }
  DrawBar();
  std::fflush(out_);
}

void ReportPrinter::Block(std::string_view word, const std::vector<std::string>& lines) {
  if (!terminal_) {
    for (const auto& line : lines) Line(word, line);
    return;
  }
  ClearBar();
  for (const auto& line : lines) std::fprintf(out_, "%s\n", line.c_str());
  DrawBar();
  std::fflush(out_);
}

void ReportPrinter::ProgressRange(std::int64_t range) {
  range_ = range;
  position_ = 0;
  range_start_ = clock_();
  if (!terminal_) {
    Line("progress", "range " + std::to_string(range));
    return;
  }
  ClearBar();
  DrawBar();
  std::fflush(out_);
}

void ReportPrinter::ProgressPosition(std::int64_t position) {
  position_ = position;
  if (!terminal_) {
    Line("progress", std::to_string(position) + "/" + std::to_string(range_));
    return;
  }
  ClearBar();
  DrawBar();
  std::fflush(out_);
}

void ReportPrinter::Phase(std::int64_t code) {
  if (terminal_) {
    // On a terminal, code 0 clears the bar's name, and range_ = 0 makes the bar show only the name
    // until a new range arrives.
    activity_ = code == 0 ? "" : std::string(PhaseName(code));
    range_ = 0;
  }
  Line("phase", std::to_string(code) + " " + std::string(PhaseName(code)));
}

void ReportPrinter::Activity(std::string_view name) {
  if (!terminal_) return;
  activity_ = name;
  range_ = 0;
  ClearBar();
  DrawBar();
  std::fflush(out_);
}

void ReportPrinter::Finish() {
  ClearBar();
  activity_.clear();
  range_ = 0;
  std::fflush(out_);
}

void ReportPrinter::ClearBar() {
  if (!drawn_) return;
  std::fputs(kClearLine, out_);
  drawn_ = false;
}

void ReportPrinter::DrawBar() {
  if (!terminal_) return;
  std::string text = BarText();
  if (text.empty()) return;
  // A bar wider than the terminal would wrap, and the clearing would then
  // leave its first part behind.
  if (columns_ > 1 && text.size() >= columns_) text.resize(columns_ - 1);
  std::fputs(text.c_str(), out_);
  drawn_ = true;
}

std::string ReportPrinter::BarText() const {
  // Without a range the bar is just the activity name, and an empty name means nothing is drawn.
  if (range_ <= 0) return activity_;
  const std::int64_t shown = std::clamp<std::int64_t>(position_, 0, range_);
  // The position is clamped first, so the share stays between 0 and 100: position 50 of range 200
  // gives 25%, and 25*30/100 = 7 filled characters.
  const int percent = static_cast<int>(shown * 100 / range_);
  const int filled = percent * kBarWidth / 100;
  std::string text =
      fmt::format("{}{}[{}{}] {:3}% {}/{}", activity_, activity_.empty() ? "" : "  ", std::string(filled, '#'),
                  std::string(kBarWidth - filled, '-'), percent, position_, range_);
  const auto elapsed = clock_() - range_start_;
  // The rate is rows per second since the range came; it needs 250 ms and a nonzero position, and
  // the time is then never zero.
  if (elapsed >= kRateAfter && position_ > 0) text += fmt::format("  {}/s", position_ * 1000 / elapsed.count());
  return text;
}

}  // namespace zv::crmctl
