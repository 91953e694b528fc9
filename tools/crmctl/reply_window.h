#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/control_channel.h"
#include "tools/crmctl/report_printer.h"

namespace zv::platform {
class EventLoop;
}

namespace zv::crmctl {

// The CRM's window that receives the importer's reports and prints each as it
// arrives: status lines, rejections, error texts, progress, phases, the refusal
// of a run and the end of the run.
class ReplyWindow {
 public:
  ReplyWindow(platform::EventLoop& loop, ReportPrinter& printer, std::string caption);

  platform::WindowHandle Handle() const { return window_.Handle(); }

  // Called after the end report (true: the run was interrupted or refused) and
  // after the report that the run was refused.
  void OnEndOfRun(std::function<void(bool interrupted)> handler) { on_end_ = std::move(handler); }
  void OnRunRefused(std::function<void()> handler) { on_refused_ = std::move(handler); }
  // Called with each status line once printed, while the importer still waits
  // for its answer.
  void OnStatusLine(std::function<void(const std::string&)> handler) { on_status_ = std::move(handler); }
  // The same for each rejection.
  void OnRejection(std::function<void(const std::string&)> handler) { on_rejection_ = std::move(handler); }
  // Called with each phase code once printed.
  void OnPhase(std::function<void(std::int64_t)> handler) { on_phase_ = std::move(handler); }

 private:
  // A report text: its atom in wParam (read and deleted here), its length in
  // lParam. Returns the text; none when the atom held none.
  std::optional<std::string> PrintText(const char* word, const platform::Message& m);

  ReportPrinter& printer_;
  platform::Window window_;
  std::function<void(bool)> on_end_;
  std::function<void()> on_refused_;
  std::function<void(const std::string&)> on_status_;
  std::function<void(const std::string&)> on_rejection_;
  std::function<void(std::int64_t)> on_phase_;
};

}  // namespace zv::crmctl
