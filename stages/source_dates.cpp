/*
 * Builds SQL text that turns source day numbers into dates, and binds the analysis start into the
 * :LastImport placeholder that this text uses.
 */
#include "stages/source_dates.h"

#include "shell/configuration.h"
#include "source/source_query.h"

namespace zv {

std::string SourceDate(std::string_view column) {
  return "CAST (" + std::string(column) + " - " + std::to_string(kSourceDayOf1900) + " AS DATETIME)";
}

std::string SinceAnalysisStartLine(std::string_view column) {
  return "  AND " + SourceDate(column) + " >= :LastImport";
}

void BindAnalysisStart(SourceQuery& query, int okres_analizy, TDateTime today) {
  query.ParamByName("LastImport").SetDateTime(AnalysisPeriodStart(okres_analizy, today));
}

}  // namespace zv
