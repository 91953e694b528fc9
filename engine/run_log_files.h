#pragma once

#include <string>
#include <string_view>

#include "platform/datetime.h"

// Names of the run-log files in the configured log directory.
namespace zv {

// The importer's code chooses the prefix of its log files; this one is 205.
inline constexpr int kFppCsSourceSystemCode = 205;
std::string LogFilePrefix(int source_system_code);

// The log directory with a path delimiter at its end.
std::string LogDirectory(std::string_view katalog1);

// "ODDZIAL#" + number + "_" for branch 0 or more; nothing for a negative one.
std::string BranchPart(int nr_oddzialu);

// Local time as the final log file names it: yyyy-mm-dd_hh.nn
std::string LogFileTimestamp(TDateTime t);

}  // namespace zv
