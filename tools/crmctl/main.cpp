// crmctl: the CRM's side of the importer's control channel, for demos, tests
// and people. `run` drives one import run; `send` sends one message.
#include <sys/ioctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "platform/system.h"
#include "tools/crmctl/import_session.h"
#include "tools/crmctl/send_message.h"

namespace {

using namespace zv::crmctl;

// Help footer printed after the usage text; it documents every word a stdout line can begin with,
// the terminal variant and the exit statuses of both subcommands.
constexpr const char* kOutputHelp = R"(
Output (stdout), one event per line, each beginning with a fixed word:
  launch: pid <pid> <command line>        the importer was started
  window: <handle> <caption>              its control window was found
  sent: 0x<message> result <n>            a message crmctl sent and its answer
  start: lock key <n> | start: failed     the answer to the start message 0x403
  status: <text>                          a status line of the run log (0x40A)
  rejection: <text>                       a rejection (0x40B)
  error: <text>                           an error text (0x46A)
  progress: range <n> | progress: <p>/<n> progress (0x466); on a terminal, the bar instead
  phase: <code> <name>                    the phase of the run (0x467), e.g. "phase: 502 goods"
  refused: <text>                         the run was refused (0x468)
  interrupt: <text>                       Ctrl-C (or --stop-on-status/--stop-on-rejection) was turned into the stop
                                          request 0x404
  end: <0|1>                              the end of the run (0x465): 0 normal, 1 interrupted or refused
  exit: <code> | exit: signal <n>         how the importer process ended
  result: <n>                             (send) the answer to the message sent
  summary: <line>                         (run --summary) after the run, a table of its phases
With --timestamps every line begins with the seconds since crmctl started,
to the millisecond: "12.345 phase: 517 payments".
A text with line breaks continues on lines beginning "<word>+ ". The first
reports of a run may come before its "start:" line. Diagnostics of crmctl
itself go to stderr, beginning "crmctl: ".

On a terminal (or with --output terminal) the lines are the same except that
progress makes none: the last line is a bar redrawn in place with the phase
running, its position, the share done and the rate (rows/s); the other lines
scroll above it. After a run the table of its phases follows, without the
"summary: " prefix: per phase the rows new, unchanged, updated, removed and
rejected (its other counters: rows not imported), its rate as it reported it
and its time.

Exit status of run: 0 run completed, 1 run interrupted (Ctrl-C, or the importer
ended early), 2 start refused or failed (0x403 answered -1, or 0x468 came),
3 usage or launch error.
Exit status of send: 0 sent, 3 usage error or no such window.
Numbers may be given in decimal or as 0x... hexadecimal (a leading 0 means octal).
)";

// The importer next to crmctl in the build tree, next to crmctl's own file, or on PATH.
std::string DefaultImporter() {
  namespace fs = std::filesystem;
  // The error_code overload keeps exists() from throwing; an error reads as "not there" and the
  // search moves on.
  std::error_code ec;
  // The compile-time importer path is tried first, so a build-tree binary wins over anything
  // beside crmctl or on PATH.
  if (fs::exists(ZV_DEFAULT_ZEVAZAV, ec)) return ZV_DEFAULT_ZEVAZAV;
  const auto beside = fs::path(zv::platform::ProgramPath()).parent_path() / "zevazav";
  if (fs::exists(beside, ec)) return beside.string();
  // Walks PATH in order, split at ':'; an empty entry stands for the current directory, and the
  // first executable candidate is returned.
  if (const char* path = std::getenv("PATH")) {
    std::stringstream directories(path);
    for (std::string directory; std::getline(directories, directory, ':');) {
      const auto candidate = fs::path(directory.empty() ? "." : directory) / "zevazav";
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  }
  // Nothing found: the bare name is returned as is.
  return "zevazav";
}

// The terminal's width in columns; 0 when stdout is no terminal.
int TerminalColumns() {
  winsize size{};
  // The ioctl fails when stdout is not a terminal, which is what yields 0 here.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

// Joins the process id and the steady-clock tick count, e.g. "crmctl-4242-<ticks>", so two calls
// differ even within one process.
std::string UniqueId() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return "crmctl-" + std::to_string(getpid()) + "-" + std::to_string(ticks);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"crmctl: the CRM's side of the zevazav control channel."};
  app.footer(kOutputHelp);
  // Exactly one of run or send must be given; the code after parsing relies on that by treating
  // "not run" as send.
  app.require_subcommand(1);

  std::string output = "auto";
  bool timestamps = false;
  // Both subcommands bind --output and --timestamps to the same two variables; only one subcommand
  // is parsed, so there is no clash.
  const auto add_output_option = [&output, &timestamps](CLI::App* command) {
    command
        ->add_option("--output", output,
                     "terminal: a progress bar, the phase table after a run; plain: one line per event; "
                     "auto: terminal when stdout is one")
        ->check(CLI::IsMember({"auto", "terminal", "plain"}))
        ->capture_default_str();
    command->add_flag("--timestamps", timestamps,
                      "begin every event line with the seconds since crmctl started, e.g. \"12.345 status: ...\"");
  };

  ImportSessionOptions run;
  // Seeded from the option struct's defaults so capture_default_str shows them; converted back
  // into durations only after parsing.
  std::int64_t find_timeout_ms = run.find_timeout.count();
  std::int64_t exit_timeout_ms = run.exit_timeout.count();
  auto* run_cmd = app.add_subcommand(
      "run",
      "Launch zevazav with -tavrol -ID -DBHOST -DBPATH -DBFILE [-SHOW=1], find its control window "
      "(caption: full path of zevazav + \"#\" + id), optionally send 0x401 and 0x40C, send 0x402 "
      "(session, configuration key) and 0x403 (start; this tool's reply window), print every report, "
      "turn Ctrl-C into 0x404 (once), and after the end of the run (0x465) send 0x405 and 0x406 and "
      "wait for the process to end. A failed start (0x403 answers -1) is closed with 0x406 at once.");
  run_cmd->add_option("--zevazav", run.zevazav, "the importer's program file")
      ->default_str("zevazav next to crmctl in the build tree, else on PATH");
  run_cmd->add_option("--id", run.id, "the -ID value (default: unique per call)");
  run_cmd->add_option("--dbhost", run.dbhost, "-DBHOST: first piece of the CRM database path");
  run_cmd->add_option("--dbpath", run.dbpath, "-DBPATH: second piece of the CRM database path");
  run_cmd->add_option("--dbfile", run.dbfile, "-DBFILE: third piece of the CRM database path");
  run_cmd->add_flag("--show", run.show, "pass -SHOW=1");
  run_cmd->add_option("--config", run.config, "configuration key IDKONFIMPORT (lParam of 0x402)")->required();
  run_cmd->add_option("--session", run.session, "CRM session number (wParam of 0x402)")->capture_default_str();
  run_cmd->add_option("--start-value", run.start_value, "wParam of 0x403")->capture_default_str();
  auto* ini_option = run_cmd->add_option("--ini-file", run.ini_file, "send 0x401 with this file name first");
  // --ini-flag is accepted only together with --ini-file.
  run_cmd->add_option("--ini-flag", run.ini_flag, "wParam of 0x401")->needs(ini_option)->capture_default_str();
  run_cmd->add_option("--branches", run.branches, "send 0x40C with this wParam first");
  run_cmd->add_option("--stop-on-status", run.stop_on_status,
                      "send the stop request 0x404 from inside the handler of the first status line "
                      "beginning with this text, while the importer waits for its answer: the run stops at a "
                      "known point (for tests)");
  run_cmd->add_option("--stop-on-rejection", run.stop_on_rejection,
                      "the same at the first rejection beginning with this text: the run stops right after the "
                      "rejected record (for tests)");
  add_output_option(run_cmd);
  run_cmd->add_flag("--summary", run.summary,
                    "after the run, print the table of its phases (always on a terminal; otherwise as "
                    "\"summary: \" lines)");
  run_cmd->add_option("--find-timeout-ms", find_timeout_ms, "how long to wait for the control window")
      ->capture_default_str();
  run_cmd
      ->add_option("--exit-timeout-ms", exit_timeout_ms,
                   "how long to wait for the process to end after 0x406 before stopping it")
      ->capture_default_str();

  SendOptions send;
  auto* send_cmd =
      app.add_subcommand("send",
                         "Send one message to a window and print its answer (\"result: N\") and the reports that "
                         "reach crmctl's own window meanwhile.");
  auto* window_option = send_cmd->add_option("--window", send.window, "the window's handle");
  auto* caption_option = send_cmd->add_option("--caption", send.caption, "the window's caption");
  // The parser rejects giving both; giving neither is checked by hand after parsing.
  window_option->excludes(caption_option);
  send_cmd->add_option("--message", send.message, "message number, e.g. 0x402")->required();
  send_cmd->add_option("--wparam", send.wparam, "wParam")->capture_default_str();
  auto* lparam_option = send_cmd->add_option("--lparam", send.lparam, "lParam")->capture_default_str();
  auto* text_option = send_cmd->add_option("--text", send.text, "a text sent as an atom in lParam (wParam as given)");
  auto* report_option = send_cmd->add_option("--report-text", send.report_text,
                                             "a text sent as an atom in wParam with its length in lParam");
  auto* reply_option = send_cmd->add_flag("--reply", send.reply, "lParam := crmctl's own reply window");
  // These four each fill lParam (--report-text also fills wParam), so at most one of them may be
  // given.
  text_option->excludes(report_option)->excludes(reply_option)->excludes(lparam_option);
  report_option->excludes(reply_option)->excludes(lparam_option);
  reply_option->excludes(lparam_option);
  add_output_option(send_cmd);
  std::int64_t linger_ms = 0;
  send_cmd->add_option("--linger-ms", linger_ms, "keep printing reports this long after the answer")
      ->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the parse error; a help request returns 0 and stays 0, every
    // other parse error becomes the usage status.
    const int code = app.exit(e);
    return code == 0 ? 0 : kUsageOrLaunchError;
  }

  // "auto" means terminal output only when stdout is a tty; "terminal" forces it even into a pipe.
  const bool terminal = output == "terminal" || (output == "auto" && isatty(STDOUT_FILENO) != 0);
  // Columns are looked up only in terminal mode; forced terminal output into a pipe gets 0, and
  // the bar is then never cut.
  ReportPrinter printer(stdout, terminal, terminal ? TerminalColumns() : 0);
  // Timestamps count from this point, just before the subcommand starts.
  if (timestamps) printer.StampLines();
  if (run_cmd->parsed()) {
    // A terminal always gets the phase table, whether or not --summary was given.
    run.summary = run.summary || terminal;
    if (run.zevazav.empty()) run.zevazav = DefaultImporter();
    // Empty options are filled only after parsing, so a value given on the command line always
    // wins.
    if (run.id.empty()) run.id = UniqueId();
    run.find_timeout = std::chrono::milliseconds(find_timeout_ms);
    run.exit_timeout = std::chrono::milliseconds(exit_timeout_ms);
    const int code = RunImportSession(run, printer);
    return code;
  }
  // Neither a handle nor a caption was given, so there is no window to send to.
  if (send.window == 0 && send.caption.empty()) {
    std::cerr << "crmctl: send needs --window or --caption" << std::endl;
    return kUsageOrLaunchError;
  }
  // A linger of 0 stops printing reports as soon as the answer has come.
  send.linger = std::chrono::milliseconds(linger_ms);
  return SendOneMessage(send, printer);
}
