// fppcs-dataset: writes a realistic FPP CS database (the SQL Server stand-in's
// SQLite schema) of any size, the same for the same seed.

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <regex>
#include <string>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "platform/datetime.h"
#include "tools/fppcs-dataset/dataset_generator.h"
#include "tools/fppcs-dataset/dataset_options.h"

namespace {

// "2024-03-31" -> the date; std::invalid_argument otherwise.
zv::TDateTime ParseDate(const std::string& text) {
  // The pattern only checks the shape. The round trip through EncodeDate and DecodeDateTime then
  // accepts only a date that decodes to the same year, month and day as typed, so a day like
  // 2023-02-30 is turned away.
  static const std::regex kDate(R"((\d{4})-(\d{2})-(\d{2}))");
  std::smatch match;
  if (!std::regex_match(text, match, kDate)) throw std::invalid_argument("expected YYYY-MM-DD: " + text);
  const int year = std::stoi(match[1]), month = std::stoi(match[2]), day = std::stoi(match[3]);
  const zv::TDateTime date = zv::EncodeDate(year, month, day);
  const auto back = zv::DecodeDateTime(date);
  if (back.year != year || back.month != month || back.day != day) throw std::invalid_argument("no such date: " + text);
  return date;
}

// "5" or "2-12" -> (min, max).
std::pair<int, int> ParseRange(const std::string& text) {
  static const std::regex kRange(R"((\d+)(?:-(\d+))?)");
  std::smatch match;
  if (!std::regex_match(text, match, kRange)) throw std::invalid_argument("expected N or MIN-MAX: " + text);
  // A number too large for int makes std::stoi throw std::out_of_range, which main reports like
  // any other std::exception. The pattern has no sign, so neither bound can be negative.
  const int low = std::stoi(match[1]);
  // A single number gives equal bounds: "5" -> (5, 5), "2-12" -> (2, 12).
  return {low, match[2].matched ? std::stoi(match[2]) : low};
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes a realistic FPP CS database into a SQLite file for the SQL Server stand-in."};
  std::string output;
  std::string size = "small";
  std::optional<std::uint32_t> seed;
  // These stay empty unless given, so only the flags the user actually passed override the preset.
  std::optional<int> contractors, goods, invoices, warehouse_docs, months;
  std::optional<std::string> items, reference_date;
  app.add_option("-o,--output", output, "the database file to write (replaced when it exists)")->required();
  app.add_option("--size", size, "preset counts: small, demo or bench (default small)")
      ->check(CLI::IsMember({"small", "demo", "bench"}));
  app.add_option("--seed", seed, "seed of the random choices (default 1)");
  app.add_option("--contractors", contractors, "KONTRAH rows")->check(CLI::NonNegativeNumber);
  app.add_option("--goods", goods, "MATERIA rows")->check(CLI::NonNegativeNumber);
  app.add_option("--invoices", invoices, "trade documents (types 1, 2, 26)")->check(CLI::NonNegativeNumber);
  app.add_option("--warehouse-docs", warehouse_docs, "warehouse documents (types 5, 6, 12)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--items-per-doc", items, "items of a document: N or MIN-MAX");
  app.add_option("--reference-date", reference_date, "date of the newest documents, YYYY-MM-DD (default today)");
  app.add_option("--months", months, "months the documents span before the reference date")
      ->check(CLI::NonNegativeNumber);
  // On --help or a parse error, this returns from main with CLI11's exit code before any option is
  // applied.
  CLI11_PARSE(app, argc, argv);

  try {
    // The preset is applied first, and each given flag then overwrites one field. For example,
    // --size demo --invoices 100 keeps demo's other counts but writes 100 invoices.
    zv::dataset::DatasetOptions options = zv::dataset::PresetOptions(size);
    if (seed) options.seed = *seed;
    if (contractors) options.contractors = *contractors;
    if (goods) options.goods = *goods;
    if (invoices) options.invoices = *invoices;
    if (warehouse_docs) options.warehouse_docs = *warehouse_docs;
    if (months) options.months = *months;
    // std::tie assigns both bounds from the parsed pair in one statement.
    if (items) std::tie(options.items_min, options.items_max) = ParseRange(*items);
    // Without --reference-date the field stays 0, which DatasetOptions treats as today.
    if (reference_date) options.reference_date = ParseDate(*reference_date);

    // Timing starts after option handling, so the printed seconds cover GenerateDataset alone.
    const auto start = std::chrono::steady_clock::now();
    const zv::dataset::DatasetSummary summary = zv::dataset::GenerateDataset(options, output);
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fmt::print("{}: {} goods, {} contractors, {} documents, {} document lines, {} item extras ({:.1f} s)\n", output,
               summary.goods, summary.contractors, summary.documents, summary.document_lines, summary.item_extras,
               elapsed);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fppcs-dataset: %s\n", e.what());
    return 1;
  }
}
