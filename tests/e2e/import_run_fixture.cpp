#include "tests/e2e/import_run_fixture.h"

#include <sqlite3.h>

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

// Upper bound for one crmctl run in Finish; a run still going after it counts as not ended.
constexpr auto kRunLimit = std::chrono::seconds(120);
// Dashed rule that opens the header and closes the settings block.
const std::string kRule(70, '-');

// Quotes text as an SQL string literal by doubling each single quote: O'Neil becomes 'O''Neil'.
std::string Literal(std::string_view text) { return "'" + text::ReplaceAll(text, "'", "''") + "'"; }

// The fixed arguments come first and the caller's options are appended after them in order; the
// host keeps a trailing colon.
std::vector<std::string> CrmctlArguments(const std::string& importer, const TestDatabase& db, int configuration_key,
                                         const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"run",      "--zevazav",        importer,
                                        "--dbhost", ServerHost() + ":", "--dbfile",
                                        db.Path(),  "--config",         std::to_string(configuration_key)};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return arguments;
}

}  // namespace

// A line's word is its leading run of lowercase a–z letters, then ": " starts an event and "+ "
// continues the last one if it has the same word; "error: A" then "error+ B" gives one event
// "A\r\nB". A "+ " line with no matching previous event starts a new event instead.
std::vector<CrmEvent> ParseCrmctlOutput(const std::string& output) {
  std::vector<CrmEvent> events;
  std::stringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // npos when the line is all lowercase letters or empty, so the separator is empty and the line
    // is rejected; 0 when the line starts with anything else.
    const auto word_end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz");
    const std::string separator = word_end == std::string::npos ? "" : line.substr(word_end, 2);
    // A bad line records a failure but is skipped, so the remaining lines still parse.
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

// Runs after every member is built, so dir_.Path() can be used here.
ImportRunTest::ImportRunTest() {
  fs::create_directory(LogDir());
  fs::create_directory(WorkDir());
  fs::create_directory(OwnDir());
}

// Without a source, one failure is added and an empty list returned rather than dereferencing
// null; each call opens the served database file anew.
std::vector<std::string> ImportRunTest::SourceColumn(const std::string& sql) {
  if (!source_) ADD_FAILURE() << "the source dataset is made by Configure";
  return source_ ? SqliteReader(source_->DatabasePath()).Column(sql) : std::vector<std::string>{};
}

// Before Configure, each statement is queued with its ";" and applied when Configure builds the
// dataset; after it, the statement runs at once on the served file.
void ImportRunTest::SourceSql(const std::string& sql) {
  if (!source_) {
    source_changes_ += sql + ";\n";
    return;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(source_->DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  // The message is read before sqlite3_close, because the handle is invalid afterwards; a null
  // handle means open could not allocate one.
  const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << message;
  source_->Restart();
}

void ImportRunTest::Configure(bool detailed_log, std::int32_t import_options, std::optional<std::string> last_import) {
  configuration_ = {detailed_log, import_options, std::move(last_import)};
  if (!source_) {
    dataset::DatasetOptions options = SmallDataset();
    // A fixed seed makes the default dataset the same on every run; it is used only when
    // UseSourceDataset supplied no options.
    options.seed = 5;
    source_ = std::make_unique<StandinServer>(
        SourceDataset::Changed(source_options_.value_or(options), source_changes_), source_password_);
  }
  WriteConfiguration(db_, LogDir());
}

// Dereferences source_, so Configure must already have created it; DATAOSTATNIEGO is NULL unless
// last_import is set, and every text value goes in through Literal.
void ImportRunTest::WriteConfiguration(const TestDatabase& db, const std::filesystem::path& log_dir) const {
  const RunConfiguration& configuration = configuration_;
  ExecuteScript(
      db.Name(),
      fmt::format(
          "INSERT INTO KONFIMPORT (IDKONFIMPORT, NAZWA, OPCJE, OPCJEIMPORTU, OPCJEAKTUALIZACJI, WERSJAZRODLA,\n"
          "  IDOPERATORA, IDODDZIALU, OKRESANALIZY, KATALOG1, NAZWASKROTKON, MAGAZYNDEF, SERWER, LOGIN, HASLO,\n"
          "  DATAOSTATNIEGO, DATANASTEPNEGO, INTERWALAUTOIMP)\n"
          "VALUES ({}, 'Import testowy', {}, {}, 0, 3, 1, -1, {}, {}, 'DETALICZNY', 'MAGAZYN GŁÓWNY', {}, {}, {},\n"
          "  {}, '2099-01-01 00:00:00', '1899-12-31 00:00:00')",
          kConfigurationKey, configuration.detailed_log ? 1 : 0, configuration.import_options, analysed_period_,
          Literal(log_dir.string()), Literal(source_->ConnectionString()), Literal(StandinServer::kUser),
          Literal(source_password_), configuration.last_import ? Literal(*configuration.last_import) : "NULL"));
}

int ImportRunTest::Run(const std::vector<std::string>& options, const std::map<std::string, std::string>& environment) {
  return RunOn(db_, options, environment);
}

// Blocks in Finish until the run ends or kRunLimit passes.
int ImportRunTest::RunOn(const TestDatabase& db, const std::vector<std::string>& options,
                         const std::map<std::string, std::string>& environment) {
  ChildProgram crmctl(CRMCTL_BIN, CrmctlArguments(importer_, db, kConfigurationKey, options), WorkDir(), dir_.Path(),
                      environment);
  return Finish(crmctl);
}

std::unique_ptr<ChildProgram> ImportRunTest::StartCrmctl(const std::vector<std::string>& options) {
  return std::make_unique<ChildProgram>(CRMCTL_BIN, CrmctlArguments(importer_, db_, kConfigurationKey, options),
                                        WorkDir(), dir_.Path());
}

int ImportRunTest::Finish(ChildProgram& crmctl) {
  // Output is read even after a timeout, so a hung run's partial output appears in the failure
  // message.
  const auto code = crmctl.WaitExit(kRunLimit);
  output_ = crmctl.Stdout();
  diagnostics_ = crmctl.Stderr();
  events_ = ParseCrmctlOutput(output_);
  EXPECT_TRUE(code.has_value()) << "the run did not end\n" << output_;
  if (!diagnostics_.empty()) std::cerr << "crmctl and zevazav said:\n" << diagnostics_;
  // -100 marks a run that did not end within kRunLimit.
  return code.value_or(-100);
}

// Bypasses crmctl: the importer gets the ID and the same host and file it would get through
// crmctl, in the same working directory.
std::unique_ptr<ChildProgram> ImportRunTest::LaunchImporter(const std::string& id,
                                                            const std::map<std::string, std::string>& environment) {
  const std::vector<std::string> arguments = {"-tavrol", "-ID=" + id, "-DBHOST=" + ServerHost() + ":",
                                              "-DBFILE=" + db_.Path()};
  return std::make_unique<ChildProgram>(importer_, arguments, WorkDir(), dir_.Path(), environment);
}

std::vector<std::string> ImportRunTest::Texts(const std::string& word) const {
  std::vector<std::string> texts;
  for (const auto& event : events_)
    if (event.word == word) texts.push_back(event.text);
  return texts;
}

// Phase texts are cut at their first space, so "502 goods" becomes "phase: 502"; every other text
// goes through MaskedLine.
std::vector<std::string> ImportRunTest::Events(const std::vector<std::string>& words) const {
  std::vector<std::string> lines;
  for (const auto& event : events_) {
    if (std::find(words.begin(), words.end(), event.word) == words.end()) continue;
    const std::string text =
        event.word == "phase" ? event.text.substr(0, event.text.find(' ')) : MaskedLine(event.text);
    lines.push_back(event.word + ": " + text);
  }
  return lines;
}

std::vector<std::string> ImportRunTest::Header() const {
  std::vector<std::string> lines = {kRule, "Czas rozpoczęcia importu: <czas>"};
  if (configuration_.last_import) lines.push_back("Ostatni import: " + *configuration_.last_import);
  // A negative period counts days back, so -3 gives Today() - 3; otherwise the negated value goes
  // to FirstOfMonth, so 2 gives FirstOfMonth(Today(), -2).
  const TDateTime start = analysed_period_ < 0 ? Today() + analysed_period_ : FirstOfMonth(Today(), -analysed_period_);
  lines.push_back("Import faktur od : " + FormatDateTime("yyyy-mm-dd", start));
  // ZV_PROJECT_VERSION is joined to the literal at compile time.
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
  // Lines follow the order of this table, not bit order; kArchiveGoods has no line here.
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

// Concatenates the parts in order; empty parts add nothing.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

// Replaces each empty string with a single space.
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
    // The value must begin with the shape and hold only 9s after it. "Czas pracy importu:
    // 00:01:02.345" masks, while a trailing space or letter leaves the line to MaskedElapsedLine.
    if (value.starts_with(shape) && value.find_first_not_of('9', shape.size()) == std::string::npos)
      return prefix + "<czas>";
  }
  return MaskedElapsedLine(line);
}

std::vector<std::string> Masked(std::vector<std::string> lines) {
  for (auto& line : lines) line = MaskedLine(line);
  return lines;
}

// A line counts as a rate line when it starts with prefix and ends with kRate. Its middle must be
// 2 or 4 spaces followed only by digits, as in "    1234 dokumentów/s". A malformed rate line
// fails the test but is still dropped.
std::vector<std::string> WithoutRates(const std::vector<std::string>& lines, const std::string& prefix) {
  static const std::string kRate = " dokumentów/s";
  std::vector<std::string> kept;
  for (const auto& line : lines) {
    if (!line.starts_with(prefix) || !line.ends_with(kRate)) {
      kept.push_back(line);
      continue;
    }
    const std::string shape = DigitShape(line.substr(prefix.size(), line.size() - prefix.size() - kRate.size()));
    const std::size_t indent = shape.find_first_not_of(' ');
    EXPECT_TRUE((indent == 2 || indent == 4) && shape.find_first_not_of('9', indent) == std::string::npos)
        << "not a rate line: " << line;
  }
  return kept;
}

// Each page adds seven lines: opening, its ms, fetching, its ms, row count, processing and
// counters. "Before: 0 " opens the block, and "After: 0 ", the totals and an empty line close it.
std::vector<std::string> GoodsPhaseLines(const std::vector<std::pair<int, GoodsCounts>>& pages,
                                         const GoodsCounts& totals) {
  const auto summary = [](const GoodsCounts& c) {
    return fmt::format("Nowych: {}, starych: {}, odrzutow: {}, zaktualizowanych: {}", c.added, c.unchanged, c.rejected,
                       c.updated);
  };
  std::vector<std::string> lines = {"Import towarów...", "Before: 0 "};
  for (const auto& [rows, counts] : pages) {
    lines.insert(lines.end(),
                 {"    - otwieranie zapytania", "    <n> ms", "    - pobieranie danych", "    <n> ms",
                  "    rekordów: " + std::to_string(rows), "    - przetwarzanie danych", "    " + summary(counts)});
  }
  lines.insert(lines.end(), {"After: 0 ", "  " + summary(totals), ""});
  return lines;
}

// Every digit of the name must sit where the pattern has one; a name with letters in place of the
// time does not match.
bool IsFinalLogName(const std::string& name) { return DigitShape(name) == "FPPCS_9999-99-99_99.99.log"; }

// Names tell the minute: a later run of the same minute rewrites the file.
std::vector<std::string> FinalLogLines(const std::filesystem::path& dir) {
  const std::vector<std::string> names = FileNames(dir);
  // Walks from the back, so the last matching name in FileNames' order wins.
  for (auto name = names.rbegin(); name != names.rend(); ++name)
    if (IsFinalLogName(*name)) return Masked(ReadCrLfLines(dir / *name));
  // With no matching file, a failure is recorded and an empty list returned.
  ADD_FAILURE() << "no final run log in " << dir;
  return {};
}

}  // namespace zv::test
