#pragma once

#include <string>
#include <vector>

// The recorded calls of an import run made again on another CRM database
// with a loop of nothing else: the target's limit for the same calls.
namespace zv::bench {

struct ReplayedProcedure {
  std::string name;
  long calls = 0;
  double seconds = 0;  // in the calls and their commits only
};

enum class Preparation {
  kOnce,     // each procedure's call prepared once, as an importer should
  kPerCall,  // prepared again for every call, as a careless importer does
};

// Replays the calls recorded in `recorded` on `target`, procedure by
// procedure in phase order, committing every `commit_every` calls.
std::vector<ReplayedProcedure> ReplayCalls(const std::string& recorded, const std::string& target,
                                           Preparation preparation, int commit_every);

}  // namespace zv::bench
