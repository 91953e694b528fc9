/*
 * Sends one window message to a target given by handle or found by caption, with lParam a plain
 * value, crmctl's reply window or a text, and prints the result. The send runs inside an event
 * loop, so the reply window can print the reports that arrive while the loop lasts.
 */
#include "tools/crmctl/send_message.h"

#include <unistd.h>

#include <iostream>

#include "platform/event_loop.h"
#include "tools/crmctl/import_session.h"
#include "tools/crmctl/reply_window.h"

namespace zv::crmctl {

int SendOneMessage(const SendOptions& options, ReportPrinter& printer) {
  const auto target = options.window != 0 ? options.window : platform::FindWindow(options.caption);
  if (target == 0) {
    std::cerr << "crmctl: no window with the caption " << options.caption << std::endl;
    return kUsageOrLaunchError;
  }
  platform::EventLoop loop;
  ReplyWindow reply(loop, printer, "crmctl#" + std::to_string(getpid()));
  loop.Invoke([&] {
    const auto lparam = options.reply ? reply.Handle() : options.lparam;
    platform::LResult result = 0;
    if (options.text) {
      result = platform::SendMessageWithTextInLParam(target, options.message, options.wparam, *options.text);
    } else if (options.report_text) {
      result = platform::SendTextMessage(target, options.message, *options.report_text);
    } else {
      result = platform::SendMessage(target, options.message, options.wparam, lparam);
    }
    printer.Line("result", std::to_string(result));
    // Without linger the loop ends right after the result; otherwise a timer ends it later.
    if (options.linger.count() <= 0) {
      loop.Quit(0);
      return;
    }
    loop.StartTimer(options.linger, [&loop] { loop.Quit(0); });
  });
  loop.Run();
  printer.Finish();
  return 0;
}

}  // namespace zv::crmctl
