#include "tests/e2e/import_run_fixture.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "platform/datetime.h"
#include "platform/text.h"
#include "tests/support/sqlite_reader.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;

constexpr auto kRunLimit = std::chrono::seconds(120);
const std::string kRule(70, '-');

std::string Literal(std::string_view text) { return "'" + text::ReplaceAll(text, "'", "''") + "'"; }

}  // namespace

std::vector<CrmEvent> ParseCrmctlOutput(const std::string& output) {
  std::vector<CrmEvent> events;
  std::stringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const auto word_end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz");
    const std::string separator = word_end == std::string::npos ? "" : line.substr(word_end, 2);
    if (word_end == 0 || (separator != ": " && separator != "+ ")) {
      ADD_FAILURE() << "not a line of crmctl's output: " << line;
      continue;
    }
    const std::string word = line.substr(0, word_end), text = line.substr(word_end + 2);
    if (separator == "+ " && !events.empty() && events.back().word == word) {
      events.back().text += "\r\n" + text;
    } else {
      events.push_back({word, text});
    }
  }
  return events;
}

ImportRunTest::ImportRunTest() {
  fs::create_directory(LogDir());
  fs::create_directory(WorkDir());
  fs::create_directory(OwnDir());
}

std::vector<std::string> ImportRunTest::SourceColumn(const std::string& sql) {
  if (!source_) ADD_FAILURE() << "the source dataset is made by Configure";
  return source_ ? SqliteReader(source_->DatabasePath()).Column(sql) : std::vector<std::string>{};
}

void ImportRunTest::Configure(bool detailed_log, std::int32_t import_options,
                              std::optional<std::string> last_import) {
  configuration_ = {detailed_log, import_options, std::move(last_import)};
  const RunConfiguration& configuration = configuration_;
  if (!source_) {
    dataset::DatasetOptions options = SmallDataset();
    options.seed = 5;
    source_ = std::make_unique<StandinServer>(SourceDataset::Changed(options, source_changes_), source_password_);
  }
  Sql(fmt::format(
      "INSERT INTO KONFIMPORT (IDKONFIMPORT, NAZWA, OPCJE, OPCJEIMPORTU, OPCJEAKTUALIZACJI, WERSJAZRODLA,\n"
      "  IDOPERATORA, IDODDZIALU, OKRESANALIZY, KATALOG1, NAZWASKROTKON, MAGAZYNDEF, SERWER, LOGIN, HASLO,\n"
      "  DATAOSTATNIEGO, DATANASTEPNEGO, INTERWALAUTOIMP)\n"
      "VALUES ({}, 'Import testowy', {}, {}, 0, 3, 1, -1, {}, {}, 'DETALICZNY', 'MAGAZYN GŁÓWNY', {}, {}, {},\n"
      "  {}, '2099-01-01 00:00:00', '1899-12-31 00:00:00')",
      kConfigurationKey, configuration.detailed_log ? 1 : 0, configuration.import_options, kAnalysedDays,
      Literal(LogDir().string()), Literal(source_->ConnectionString()), Literal(StandinServer::kUser),
      Literal(source_password_), configuration.last_import ? Literal(*configuration.last_import) : "NULL"));
}

int ImportRunTest::Run(const std::vector<std::string>& options, const std::map<std::string, std::string>& environment) {
  std::vector<std::string> arguments = {"run",      "--zevazav", importer_, "--dbhost", ServerHost() + ":",
                                        "--dbfile", db_.Path(),  "--config", std::to_string(kConfigurationKey)};
  arguments.insert(arguments.end(), options.begin(), options.end());
  ChildProgram crmctl(CRMCTL_BIN, arguments, WorkDir(), dir_.Path(), environment);
  const auto code = crmctl.WaitExit(kRunLimit);
  output_ = crmctl.Stdout();
  diagnostics_ = crmctl.Stderr();
  events_ = ParseCrmctlOutput(output_);
  EXPECT_TRUE(code.has_value()) << "the run did not end\n" << output_;
  if (!diagnostics_.empty()) std::cerr << "crmctl and zevazav said:\n" << diagnostics_;
  return code.value_or(-100);
}

std::unique_ptr<ChildProgram> ImportRunTest::LaunchImporter(const std::string& id) {
  const std::vector<std::string> arguments = {"-tavrol", "-ID=" + id, "-DBHOST=" + ServerHost() + ":",
                                              "-DBFILE=" + db_.Path()};
  return std::make_unique<ChildProgram>(importer_, arguments, WorkDir(), dir_.Path());
}

std::vector<std::string> ImportRunTest::Texts(const std::string& word) const {
  std::vector<std::string> texts;
  for (const auto& event : events_)
    if (event.word == word) texts.push_back(event.text);
  return texts;
}

std::vector<std::string> ImportRunTest::Events(const std::vector<std::string>& words) const {
  std::vector<std::string> lines;
  for (const auto& event : events_) {
    if (std::find(words.begin(), words.end(), event.word) == words.end()) continue;
    const std::string text = event.word == "phase" ? event.text.substr(0, event.text.find(' ')) : MaskedLine(event.text);
    lines.push_back(event.word + ": " + text);
  }
  return lines;
}

std::vector<std::string> ImportRunTest::Header() const {
  std::vector<std::string> lines = {kRule, "Czas rozpoczęcia importu: <czas>"};
  if (configuration_.last_import) lines.push_back("Ostatni import: " + *configuration_.last_import);
  lines.push_back("Import faktur od : " + FormatDateTime("yyyy-mm-dd", Today() + kAnalysedDays));
  lines.push_back("Wersja programu importującego: " ZV_PROJECT_VERSION);
  lines.push_back("Testowanie połączenia z bazą:");
  return lines;
}

std::vector<std::string> ImportRunTest::Settings() const {
  std::vector<std::string> lines = {"Ustawienia:",
                                    "- FetchaAll: TRUE",
                                    "- katalog na logi: " + LogDir().string(),
                                    configuration_.detailed_log ? "- log szczegółowy: TAK" : "- log szczegółowy: NIE",
                                    " - wersja danych: 3",
                                    "",
                                    "Importowane dane:"};
  const std::pair<std::int32_t, const char*> kinds[] = {{import_bit::kContractors, "- kontrahenci"},
                                                        {import_bit::kContacts, "- osoby kontaktowe"},
                                                        {import_bit::kGoods, "- towary"},
                                                        {import_bit::kInvoices, "- dokumenty handlowe"},
                                                        {import_bit::kWarehouse, "- dokumenty magazynowe"}};
  for (const auto& [bit, line] : kinds)
    if (configuration_.import_options & bit) lines.push_back(line);
  for (const char* line : {"", "- domyślny skrót kontrahenta: DETALICZNY", "- domyślny magazyn: MAGAZYN GŁÓWNY", ""})
    lines.push_back(line);
  lines.push_back(kRule);
  lines.push_back("");
  return lines;
}

std::vector<std::string> AsSent(std::vector<std::string> lines) {
  for (auto& line : lines)
    if (line.empty()) line = " ";
  return lines;
}

std::string MaskedLine(const std::string& line) {
  // Every digit shown as 9: the run time may have any number of milliseconds digits.
  static const std::pair<std::string, std::string> kTimed[] = {
      {"Czas rozpoczęcia importu: ", "9999-99-99 99:99:99"},
      {"Czas pracy importu: ", "99:99:99.9"},
  };
  for (const auto& [prefix, shape] : kTimed) {
    if (!line.starts_with(prefix)) continue;
    std::string value = DigitShape(line.substr(prefix.size()));
    if (value.starts_with(shape) && value.find_first_not_of('9', shape.size()) == std::string::npos)
      return prefix + "<czas>";
  }
  return MaskedElapsedLine(line);
}

std::vector<std::string> Masked(std::vector<std::string> lines) {
  for (auto& line : lines) line = MaskedLine(line);
  return lines;
}

bool IsFinalLogName(const std::string& name) { return DigitShape(name) == "FPPCS_9999-99-99_99.99.log"; }

}  // namespace zv::test
