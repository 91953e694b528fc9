#include "tools/crmctl/report_printer.h"

#include <algorithm>
#include <string>

namespace zv::crmctl {
namespace {

constexpr int kBarWidth = 30;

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

ReportPrinter::ReportPrinter(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

void ReportPrinter::Line(std::string_view word, std::string_view text) {
  ClearBar();
  std::string separator = ": ";
  for (;;) {
    const auto end = text.find_first_of("\r\n");
    std::fprintf(out_, "%.*s%s%.*s\n", static_cast<int>(word.size()), word.data(), separator.c_str(),
                 static_cast<int>(std::min(end, text.size())), text.data());
    if (end == std::string_view::npos) break;
    // CR LF, a lone CR and a lone LF each end one line.
    const bool crlf = text.substr(end, 2) == "\r\n";
    text.remove_prefix(end + (crlf ? 2 : 1));
    separator = "+ ";
  }
  std::fflush(out_);
  DrawBar();
}

void ReportPrinter::ProgressRange(std::int64_t range) {
  range_ = range;
  position_ = 0;
  if (!terminal_) {
    Line("progress", "range " + std::to_string(range));
    return;
  }
  bar_shown_ = true;
  DrawBar();
}

void ReportPrinter::ProgressPosition(std::int64_t position) {
  position_ = position;
  if (!terminal_) {
    Line("progress", std::to_string(position) + "/" + std::to_string(range_));
    return;
  }
  bar_shown_ = true;
  DrawBar();
}

void ReportPrinter::Phase(std::int64_t code) {
  Line("phase", std::to_string(code) + " " + std::string(PhaseName(code)));
}

void ReportPrinter::Finish() {
  if (!bar_shown_) return;
  ClearBar();
  bar_shown_ = false;
}

void ReportPrinter::ClearBar() {
  if (bar_shown_) std::fputs("\r\033[K", out_);
}

void ReportPrinter::DrawBar() {
  if (!bar_shown_) return;
  const std::int64_t shown = std::clamp<std::int64_t>(position_, 0, std::max<std::int64_t>(range_, 0));
  const int percent = range_ > 0 ? static_cast<int>(shown * 100 / range_) : 0;
  const int filled = percent * kBarWidth / 100;
  std::fprintf(out_, "\r[%s%s] %3d%% %lld/%lld", std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, '-').c_str(), percent, static_cast<long long>(position_),
               static_cast<long long>(range_));
  std::fflush(out_);
}

}  // namespace zv::crmctl
