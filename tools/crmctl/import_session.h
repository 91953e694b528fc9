#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/crmctl/report_printer.h"

namespace zv::crmctl {

// crmctl's exit codes.
enum ExitCode : int {
  kRunCompleted = 0,
  kRunInterrupted = 1,
  kStartRefused = 2,
  kUsageOrLaunchError = 3,
};

struct ImportSessionOptions {
  std::string zevazav;  // the importer's program file
  std::string id;
  std::string dbhost, dbpath, dbfile;
  bool show = false;
  std::int64_t session = 1;
  std::int64_t config = 0;
  std::int64_t start_value = 0;
  std::optional<std::string> ini_file;
  std::int64_t ini_flag = 1;
  std::optional<std::int64_t> branches;
  // Sends the stop request 0x404 from inside the handler of the first status
  // line that begins with this text: the run stops at a known point.
  std::optional<std::string> stop_on_status;
  // The same at the first rejection that begins with this text: the run stops
  // right after the row that was rejected.
  std::optional<std::string> stop_on_rejection;
  // Prints a table of the phases (their counters, rate and time) after the run.
  bool summary = false;
  std::chrono::milliseconds find_timeout{10000};
  std::chrono::milliseconds exit_timeout{10000};
};

// One import run as the CRM drives it: launches the importer, finds its control
// window, configures and starts the run, prints every report, relays Ctrl-C as
// the stop request, and closes the importer after the end of the run; then,
// when asked, the table of its phases. Returns crmctl's exit code.
int RunImportSession(const ImportSessionOptions& options, ReportPrinter& printer);

}  // namespace zv::crmctl
