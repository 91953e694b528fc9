#pragma once

#include <string>
#include <vector>

// The status lines of the contractors phase, as the CRM receives them from a
// run (masked as Masked does, the speed line left out as WithoutRates leaves it).
namespace zv::test {

struct ContractorCounts {
  int added = 0;
  int unchanged = 0;
  int updated = 0;
  int too_many_matches = 0;
  int short_name_taken = 0;
};

struct ContactCounts {
  int added = 0;
  int unchanged = 0;
  int updated = 0;
  int rejected = 0;
};

std::string ContractorSummary(const ContractorCounts& counts);
std::string ContactSummary(const ContactCounts& counts);

struct ContractorPhase {
  int rows = 0;  // source rows read
  ContractorCounts contractors{};
  ContactCounts contacts{};
  bool contacts_enabled = true;
  std::vector<std::string> matching_modes{};  // the lines after "Sposób łączenia:"
};

// A phase that ran to the end of its rows: opening lines, hooks, the timed
// open, the after-hooks, both summaries and an empty line.
std::vector<std::string> ContractorPhaseLines(const ContractorPhase& phase);

// The lines as the run-log file holds them: a line break inside a status line
// starts a line of its own.
std::vector<std::string> FileLines(const std::vector<std::string>& lines);

}  // namespace zv::test
