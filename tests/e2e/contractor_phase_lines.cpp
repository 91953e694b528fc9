/*
 * Builds the status lines the contractors phase is expected to send, and splits them the way the
 * run-log file stores them. ContractorSummary and ContactSummary format the two count blocks, each
 * holding CRLF breaks inside one status line. ContractorPhaseLines places those blocks after the
 * opening, before-hook, matching-mode, query and after-hook lines. FileLines then turns every CRLF
 * into a line of its own.
 */
#include "tests/e2e/contractor_phase_lines.h"

#include <fmt/format.h>

namespace zv::test {

// The arguments follow the placeholders in order: added, unchanged, updated, too_many_matches,
// short_name_taken.
std::string ContractorSummary(const ContractorCounts& c) {
  return fmt::format(
      "  Kontrahenci:\r\n  Nowych: {}\r\n, starych: {}\r\n, zaktualizowanych: {}\r\n, błędnych, za dużo rekordów "
      "odpowiadających: {}\r\n, błędnych, inny kontrahent ma ten sam skrót: {}",
      c.added, c.unchanged, c.updated, c.too_many_matches, c.short_name_taken);
}

// rejected fills the last count, the one that follows the "za dużo rekordów" words.
std::string ContactSummary(const ContactCounts& c) {
  return fmt::format(
      "  Osoby kontaktowe\r\n  Nowych: {}\r\n, starych: {}\r\n, zaktualizowanych: {}\r\n, błędnych, za dużo "
      "rekordów odpowiadających: {}",
      c.added, c.unchanged, c.updated, c.rejected);
}

std::vector<std::string> ContractorPhaseLines(const ContractorPhase& phase) {
  std::vector<std::string> lines = {"Import kontrahentów i osób kontaktowych...", "Before: 0 "};
  // The second before-hook line is sent only when contact persons are enabled. Both after-hook
  // lines below are always sent.
  if (phase.contacts_enabled) lines.push_back("Before: 0 ");
  lines.push_back("Sposób łączenia:");
  // The matching modes are inserted verbatim; an empty vector adds nothing between the title and
  // the query lines.
  lines.insert(lines.end(), phase.matching_modes.begin(), phase.matching_modes.end());
  const std::vector<std::string> rest = {"  - otwieranie zapytania",
                                         "  <n> ms",
                                         "  - pobieranie danych",
                                         "  <n> ms",
                                         "  rekordów: " + std::to_string(phase.rows),
                                         "  - przetwarzanie danych",
                                         "After: 0 ",
                                         "After: 0 ",
                                         ContractorSummary(phase.contractors),
                                         ContactSummary(phase.contacts),
                                         ""};
  // The phase ends with an empty line after both summaries.
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

// Example: "  Kontrahenci:\r\n  Nowych: 5" yields two entries. A line without CRLF yields itself
// unchanged, and an empty line yields one empty entry.
std::vector<std::string> FileLines(const std::vector<std::string>& lines) {
  std::vector<std::string> file;
  for (const std::string& line : lines) {
    std::size_t start = 0;
    // Setting start to end + 2 skips both characters of the CRLF pair.
    for (std::size_t end; (end = line.find("\r\n", start)) != std::string::npos; start = end + 2)
      file.push_back(line.substr(start, end - start));
    // The rest after the last break is always pushed, so a trailing CRLF leaves an empty final
    // entry.
    file.push_back(line.substr(start));
  }
  return file;
}

}  // namespace zv::test
