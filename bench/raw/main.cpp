// The raw limits an import run is measured against (scripts/bench report):
//
//   raw_limits record DATABASE                   record the calls of the next import run
//   raw_limits replay RECORDED TARGET [--per-call]
//                                                its calls again on another CRM database,
//                                                prepared once (or per call), a commit every 2000
//   raw_limits source CONNECTION_STRING          the phases' source tables through ODBC
//
// Results are tab-separated lines: name, rows or calls, seconds.
#include <cstdio>
#include <exception>
#include <string>

#include "bench/raw/replay.h"
#include "bench/raw/source_read.h"
#include "tests/support/recorded_calls.h"

namespace {

constexpr int kCommitEvery = 2000;  // what the importer's main transaction does

int Usage() {
  std::fputs("usage: raw_limits record DATABASE | replay RECORDED TARGET [--per-call] | source CONNECTION\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zv::bench;
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "record" && argc == 3) {
      zv::test::RecordCalls(argv[2]);
    } else if (command == "replay" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "--per-call"))) {
      const Preparation preparation = argc == 5 ? Preparation::kPerCall : Preparation::kOnce;
      for (const auto& r : ReplayCalls(argv[2], argv[3], preparation, kCommitEvery))
        std::printf("%s\t%ld\t%.3f\n", r.name.c_str(), r.calls, r.seconds);
    } else if (command == "source" && argc == 3) {
      for (const auto& r : ReadSourceTables(argv[2]))
        std::printf("%s\t%ld\t%.3f\n", r.table.c_str(), r.rows, r.seconds);
    } else {
      return Usage();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "raw_limits: %s\n", e.what());
    return 1;
  }
  return 0;
}
