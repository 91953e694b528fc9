#pragma once

#include <map>
#include <string>

#include "shell/opcje.h"

// FPP CS rows with every column set, for the tests that vary one column of
// them at a time, and the runs that read them.
namespace zv::test {

using Columns = std::map<std::string, std::string>;  // column -> SQL literal

// The day number of the zero date (30 December 1899): what a NULL date reads as.
inline constexpr int kZeroDayNumber = 36161;

// The source's day number of a date.
int Day(int year, int month, int day);
// The day number of the day `days_ago` days before today.
int DaysAgo(int days_ago);

// "INSERT INTO table (...) VALUES (...);" and a line end.
std::string Insert(const std::string& table, const Columns& columns);
// The columns with `changes` put in.
Columns With(Columns columns, const Columns& changes);

// Rows without their key.
extern const Columns kGoodsRow;       // MATERIA, without M_KOD
extern const Columns kContractorRow;  // KONTRAH, without K_KOD
extern const Columns kNameLinesRow;   // FAKTELEM, without F_ID, F_LP

// A closed sales invoice (type 1) of 5 January 2024, number 7/2024/A.
Columns SalesHeader(int id);
// A closed warehouse receipt (type 5) of yesterday.
Columns WarehouseHeader(int id);
// A line of a document: an item (line > 0) or a payment (line < -100).
Columns DocumentLine(int document, int line, int type, int day_number);

// The contractor K1 and the product T1 the documents name.
std::string KnownParties();

// The CRM's retail contractor, which the trade run names.
inline constexpr char kRetailContractorSql[] = "INSERT INTO KONTRAHENT (ID, SKROTNAZWY) VALUES (900, 'DETALICZNY')";
// The trade documents of January 2024 on, of branch 4, sold to the retail contractor when to nobody else.
void ConfigureTradeRun(TOpcjeGImp& options);
// The warehouse documents of the last 30 days.
void ConfigureWarehouseRun(TOpcjeGImp& options);

}  // namespace zv::test
