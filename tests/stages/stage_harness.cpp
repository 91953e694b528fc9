#include "tests/stages/stage_harness.h"

#include <algorithm>
#include <regex>

#include "platform/error.h"

namespace zv::test {

void RecordingStageLog::AddLog(const std::string& line) {
  log.push_back(line);
  // Every status line also lands in the file log, so statuses is a subsequence of log.
  statuses.push_back(line);
}

void RecordingStageLog::AddDetail(const std::string& line) {
  if (detailed) log.push_back(line);
}

void RecordingStageLog::AddRejection(const std::string& text) {
  log.push_back("ODRZUT: " + text);
  // A repeated rejection adds a second log line but no second entry.
  if (std::find(rejections.begin(), rejections.end(), text) == rejections.end()) rejections.push_back(text);
}

void RecordingStageLog::ProgressStart(int, int range) {
  // position is ignored, and a zero range is not recorded.
  if (range != 0) progress_ranges.push_back(range);
}

void RecordingStageLog::ProgressStep() {
  ++progress_steps;
  // The counter goes up before the callback, so the first step reports 1.
  if (on_step) on_step(progress_steps);
}

HookAnswer ScriptedHooks::RunBeforeHook(int stage) {
  // The call is recorded before a possible throw, so a failing hook still shows in calls. A
  // failure set for a stage wins over an answer set for it.
  calls.push_back("before " + std::to_string(stage));
  if (const auto failing = failing_.find(stage); failing != failing_.end())
    throw Error(failing->second.second, failing->second.first);
  const auto answer = before_.find(stage);
  const HookAnswer result = answer == before_.end() ? HookAnswer{} : answer->second;
  // An empty message leaves a trailing space, as in "Before: 0 ".
  log_.AddLog("Before: " + std::to_string(result.result) + " " + result.message);
  return result;
}

HookAnswer ScriptedHooks::RunAfterHook(int stage) {
  calls.push_back("after " + std::to_string(stage));
  log_.AddLog("After: 0 ");
  return {};
}

StageHarness::StageHarness(const std::string& source_sql) : source_server(test::SourceDataset::Rows(source_sql)) {
  source.ConnectFPPCS(source_server.Configuration());
  for (auto* query : {&page_query, &goods_query, &contractors_query, &totals_query}) *query = source.NewQuery();
}

StageHarness::~StageHarness() {
  for (auto* query : {&page_query, &goods_query, &contractors_query, &totals_query}) query->reset();
}

StageContext StageHarness::Context() {
  // The context refers to the harness's members, so it must not outlive the harness.
  return StageContext{log, hooks, options, cache, crm.Crm(), {*page_query, *goods_query, *contractors_query, *totals_query},
                      run};
}

std::vector<std::string> WithoutRateLine(std::vector<std::string> lines) {
  // regex_match needs the whole line to match: exactly two spaces, digits and the unit.
  static const std::regex kRate("  [0-9]+ dokumentów/s");
  std::erase_if(lines, [](const std::string& line) { return std::regex_match(line, kRate); });
  return lines;
}

}  // namespace zv::test
