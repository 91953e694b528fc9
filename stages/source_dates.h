#pragma once

#include <string>
#include <string_view>

#include "platform/datetime.h"

namespace zv {

class SourceQuery;

// The source keeps a date as a whole day number, day 36163 being 1 January
// 1900, which SQL Server's datetime counts as day 0. A query reads such a
// column as a real date by subtracting that number and casting.
inline constexpr int kSourceDayOf1900 = 36163;

// "CAST (" + column + " - 36163 AS DATETIME)": the column as a date-time.
std::string SourceDate(std::string_view column);

// "  AND CAST (column - 36163 AS DATETIME) >= :LastImport": the condition
// that keeps a stage to the analysed period; bind it with BindAnalysisStart.
std::string SinceAnalysisStartLine(std::string_view column);

// LastImport := the first day of the analysed period (OKRESANALIZY of the
// configuration) counted from `today`.
void BindAnalysisStart(SourceQuery& query, int okres_analizy, TDateTime today = Today());

}  // namespace zv
