#pragma once

// The analysed period of a configuration (OKRESANALIZY, months back from
// today) for the tests whose dataset lies at fixed dates.
namespace zv::test {

// OKRESANALIZY that starts the analysed period on the first of this month.
int MonthsBackTo(int year, int month);

}  // namespace zv::test
