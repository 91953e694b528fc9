#pragma once

#include <cstdint>

// Message numbers of the control protocol between the CRM and the importer.
namespace zv::msg {

// Sent by the CRM to the control window.
inline constexpr std::uint32_t kIniFile = 0x401;     // wParam flag, lParam atom of a file name
inline constexpr std::uint32_t kConfigure = 0x402;   // wParam session, lParam configuration key
inline constexpr std::uint32_t kStart = 0x403;       // wParam kept, lParam reply window
inline constexpr std::uint32_t kTerminate = 0x404;   // ask the run to stop
inline constexpr std::uint32_t kTerminated = 0x405;  // the CRM saw the end of the run
inline constexpr std::uint32_t kClose = 0x406;       // finish and end the process
inline constexpr std::uint32_t kBranches = 0x40C;    // wParam branch flag

// Sent to the CRM's reply window.
inline constexpr std::uint32_t kStatusLine = 0x40A;  // text
inline constexpr std::uint32_t kRejection = 0x40B;   // text
inline constexpr std::uint32_t kEndOfRun = 0x465;    // wParam 1 interrupted or refused, 0 normal
inline constexpr std::uint32_t kProgress = 0x466;    // wParam kProgressRange or kProgressPosition
inline constexpr std::uint32_t kPhase = 0x467;       // wParam phase code
inline constexpr std::uint32_t kRunRefused = 0x468;  // another import is running
inline constexpr std::uint32_t kErrorText = 0x46A;   // text

// Answer of kIniFile and kBranches.
inline constexpr std::int64_t kAcknowledged = 6666;

// wParam of kProgress; lParam carries the range or the position.
inline constexpr std::int64_t kProgressRange = 1;
inline constexpr std::int64_t kProgressPosition = 2;

}  // namespace zv::msg
