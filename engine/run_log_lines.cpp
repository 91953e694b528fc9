#include "engine/run_log_lines.h"

#include <fmt/format.h>

namespace zv {

std::optional<std::string> RateLine(std::string_view indent, std::uint64_t rows, std::uint32_t elapsed_ms) {
  if (elapsed_ms == 0) return std::nullopt;
  // Exact integer rounding, so that a half is recognised as a half. Row counts
  // stay far below the 2^54 where rows * 1000 would overflow.
  const std::uint64_t scaled = rows * 1000u;
  std::uint64_t rate = scaled / elapsed_ms;
  const std::uint64_t twice_rest = scaled % elapsed_ms * 2u;
  if (twice_rest > elapsed_ms || (twice_rest == elapsed_ms && rate % 2u == 1u)) ++rate;
  return fmt::format("{}{} dokumentów/s", indent, rate);
}

std::string SummaryLine(long long added, long long unchanged, long long rejected, long long updated) {
  return fmt::format("Nowych: {}, starych: {}, odrzutow: {}, zaktualizowanych: {}", added, unchanged, rejected,
                     updated);
}

std::string RunDurationText(std::uint32_t elapsed_ms) {
  const std::uint32_t hours = elapsed_ms / 3600000u;
  const std::uint32_t minutes = elapsed_ms % 3600000u / 60000u;
  const std::uint32_t seconds = elapsed_ms % 60000u / 1000u;
  const std::uint32_t millis = elapsed_ms % 1000u;
  return fmt::format("{:02}:{:02}:{:02}.{}", hours, minutes, seconds, millis);
}

}  // namespace zv
