// A stand-in for zevazav with a whole run, for crmctl's tests while the import
// engine is built elsewhere: it names its window as zevazav does, answers the
// configuration messages, and on the start plays the run that ZV_SCRIPT names:
//   complete  status lines, progress and phases, then the end (0x465 with 0)
//   refuse    the refusal (0x468), then the end with 1
//   wait      one status line, then waits for the stop request 0x404 and ends with 1
#include <cstdlib>
#include <string>

#include "platform/control_channel.h"
#include "platform/control_messages.h"
#include "platform/event_loop.h"
#include "platform/system.h"
#include "shell/command_line.h"

namespace {

using namespace zv;

class ScriptedRun {
 public:
  explicit ScriptedRun(platform::EventLoop& loop)
      : loop_(loop), window_(loop, platform::ProgramPath() + "#" + SwitchValue("ID")) {
    const char* script = std::getenv("ZV_SCRIPT");
    script_ = script ? script : "complete";
    window_.On(msg::kIniFile, [](const platform::Message& m) {
      platform::DeleteAtom(m.lparam);
      return msg::kAcknowledged;
    });
    window_.On(msg::kBranches, [](const platform::Message&) { return msg::kAcknowledged; });
    window_.On(msg::kConfigure, [](const platform::Message&) { return platform::LResult{0}; });
    window_.On(msg::kStart, [this](const platform::Message& m) {
      reply_ = m.lparam;
      run_active_ = true;
      loop_.Invoke([this] { Play(); });
      return platform::LResult{5};
    });
    window_.On(msg::kTerminate, [this](const platform::Message&) {
      if (run_active_) loop_.Invoke([this] { End(1, "IMPORT PRZERWANY!"); });
      return platform::LResult{0};
    });
    window_.On(msg::kTerminated, [this](const platform::Message&) {
      run_active_ = false;
      return platform::LResult{0};
    });
    window_.On(msg::kClose, [this](const platform::Message&) {
      if (!run_active_) loop_.Invoke([this] { loop_.Quit(0); });
      return platform::LResult{0};
    });
  }

 private:
  void Play() {
    if (script_ == "refuse") {
      platform::SendTextMessage(reply_, msg::kStatusLine, "Jest uruchomiony inny import. Proszę spróbować za chwilę.");
      platform::PostMessage(reply_, msg::kRunRefused, 0, 0);
      End(1, "IMPORT PRZERWANY!");
      return;
    }
    platform::SendTextMessage(reply_, msg::kStatusLine, "Testowanie połączenia z bazą:");
    if (script_ == "wait") return;
    platform::PostMessage(reply_, msg::kPhase, 502, 0);
    platform::SendMessage(reply_, msg::kProgress, msg::kProgressRange, 3);
    for (int i = 1; i <= 3; ++i) platform::PostMessage(reply_, msg::kProgress, msg::kProgressPosition, i);
    platform::SendTextMessage(reply_, msg::kRejection, "TW 7: brak jednostki");
    platform::PostMessage(reply_, msg::kPhase, 0, 0);
    End(0, "Cały import zakończony pomyślnie!");
  }

  void End(platform::WParam interrupted, const char* last_line) {
    platform::SendTextMessage(reply_, msg::kStatusLine, last_line);
    platform::SendMessage(reply_, msg::kEndOfRun, interrupted, 0);
  }

  platform::EventLoop& loop_;
  platform::Window window_;
  std::string script_;
  platform::WindowHandle reply_ = 0;
  bool run_active_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  SetProcessParameters(std::vector<std::string>(argv + 1, argv + argc));
  platform::EventLoop loop;
  ScriptedRun run(loop);
  return loop.Run();
}
