/*
 * Builds the pieces of a run-log file name: a prefix chosen by the source system code, the log
 * directory ending in '/', an optional branch part and a timestamp.
 */
#include "engine/run_log_files.h"

#include <string>

namespace zv {

std::string LogFilePrefix(int source_system_code) {
  switch (source_system_code) {
    case 1:
    case 2: return "do_bufora_";
    case 10: return "z_bufora_";
    case 100: return "fakt_";
    case 200: return "optima_";
    case 201: return "symfonia_";
    case 202: return "subiekt5_";
    case 203: return "subiektGT_";
    case 204: return "WFMAG_";
    case 205: return "FPPCS_";
    case 206: return "FPP_";
    case 207: return "XL_";
    case 208: return "RaksSQL_";
    case 209: return "Enova_";
    // Unknown codes still get a prefix, so a file name can always be built.
    default: return "nieznany_";
  }
}

std::string LogDirectory(std::string_view katalog1) {
  std::string dir(katalog1);
  // "logs" becomes "logs/"; a directory already ending in '/' is kept as it is.
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string BranchPart(int nr_oddzialu) {
  if (nr_oddzialu < 0) return {};
  // Branch 3 gives "ODDZIAL#3_".
  return "ODDZIAL#" + std::to_string(nr_oddzialu) + "_";
}

std::string LogFileTimestamp(TDateTime t) { return FormatDateTime("yyyy-mm-dd_hh.nn", t); }

}  // namespace zv
