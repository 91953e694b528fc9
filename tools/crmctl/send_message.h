#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/control_channel.h"
#include "tools/crmctl/report_printer.h"

namespace zv::crmctl {

struct SendOptions {
  platform::WindowHandle window = 0;  // or, when 0, the window of this caption
  std::string caption;
  std::uint32_t message = 0;
  platform::WParam wparam = 0;
  platform::LParam lparam = 0;
  std::optional<std::string> text;         // an atom in lParam, wParam as given
  std::optional<std::string> report_text;  // an atom in wParam, its length in lParam
  bool reply = false;                      // lParam := crmctl's own reply window
  std::chrono::milliseconds linger{0};     // keeps printing reports this long after the answer
};

// Sends one message and prints "result: N" and every report that reaches
// crmctl's reply window meanwhile. Returns crmctl's exit code.
int SendOneMessage(const SendOptions& options, ReportPrinter& printer);

}  // namespace zv::crmctl
