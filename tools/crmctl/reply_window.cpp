/*
 * Registers one handler per report message on a window owned here, and turns each report into a
 * printer line. Status lines and rejections are then handed to the optional callbacks while the
 * sender still waits. Text reports carry an atom that is read and deleted in PrintText.
 */
#include "tools/crmctl/reply_window.h"

#include "platform/control_messages.h"

namespace zv::crmctl {

ReplyWindow::ReplyWindow(platform::EventLoop& loop, ReportPrinter& printer, std::string caption)
    : printer_(printer), window_(loop, std::move(caption)) {
  window_.On(msg::kStatusLine, [this](const platform::Message& m) {
    const auto text = PrintText("status", m);
    // The callback runs inside the handler, before the answer is returned, so a stop request sent
    // from it reaches the importer at that exact point.
    if (text && on_status_) on_status_(*text);
    return platform::LResult{0};
  });
  window_.On(msg::kRejection, [this](const platform::Message& m) {
    const auto text = PrintText("rejection", m);
    if (text && on_rejection_) on_rejection_(*text);
    return platform::LResult{0};
  });
  window_.On(msg::kErrorText, [this](const platform::Message& m) {
    PrintText("error", m);
    return platform::LResult{0};
  });
  window_.On(msg::kProgress, [this](const platform::Message& m) {
    // A progress report whose wParam is neither range nor position is answered but not printed.
    if (m.wparam == msg::kProgressRange)
      printer_.ProgressRange(m.lparam);
    else if (m.wparam == msg::kProgressPosition)
      printer_.ProgressPosition(m.lparam);
    return platform::LResult{0};
  });
  window_.On(msg::kPhase, [this](const platform::Message& m) {
    printer_.Phase(m.wparam);
    if (on_phase_) on_phase_(m.wparam);
    return platform::LResult{0};
  });
  window_.On(msg::kRunRefused, [this](const platform::Message&) {
    printer_.Line("refused", "run refused: another import is running");
    if (on_refused_) on_refused_();
    return platform::LResult{0};
  });
  window_.On(msg::kEndOfRun, [this](const platform::Message& m) {
    // Finish comes before the end line so a bar left on the terminal is cleared and not redrawn
    // below it.
    printer_.Finish();
    printer_.Line("end", std::to_string(m.wparam));
    if (on_end_) on_end_(m.wparam != 0);
    return platform::LResult{0};
  });
}

std::optional<std::string> ReplyWindow::PrintText(const char* word, const platform::Message& m) {
  const auto text = platform::GetAtomName(m.wparam);
  // The atom is deleted whether or not its name could be read, so a report never leaves its atom
  // behind.
  platform::DeleteAtom(m.wparam);
  if (text) {
    printer_.Line(word, *text);
  } else {
    printer_.Line(word,
                  "[no text: atom " + std::to_string(m.wparam) + ", " + std::to_string(m.lparam) + " characters]");
  }
  return text;
}

}  // namespace zv::crmctl
