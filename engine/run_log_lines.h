#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system.h"

// Line shapes that every stage writes into the run log.
namespace zv {

// Page summaries are indented by four spaces, stage totals by two.
inline constexpr std::string_view kPageIndent = "    ";
inline constexpr std::string_view kTotalIndent = "  ";

// Milliseconds since a tick count taken earlier; correct across the tick's wrap.
inline std::uint32_t TicksSince(std::uint32_t start_tick) { return platform::TickCount() - start_tick; }

// The milliseconds since `start_tick` followed by " ms".
inline std::string ElapsedText(std::uint32_t start_tick) { return std::to_string(TicksSince(start_tick)) + " ms"; }

// indent + rows per second + " dokumentów/s"; nothing when no time has passed.
// The rate is rounded to the nearest integer, halves to the even neighbour.
std::optional<std::string> RateLine(std::string_view indent, std::uint64_t rows, std::uint32_t elapsed_ms);

// "Nowych: n, starych: u, odrzutow: r, zaktualizowanych: a"
std::string SummaryLine(long long added, long long unchanged, long long rejected, long long updated);

// hh:mm:ss.z with at least two digits for hours, minutes and seconds and the
// milliseconds without leading zeros: 187045 gives "00:03:07.45".
std::string RunDurationText(std::uint32_t elapsed_ms);

}  // namespace zv
