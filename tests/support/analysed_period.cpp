/*
 * Returns how many whole months lie between the given month and the current month, counted on year
 * * 12 + month.
 */
#include "tests/support/analysed_period.h"

#include "platform/datetime.h"

namespace zv::test {

int MonthsBackTo(int year, int month) {
  const DateTimeParts today = DecodeDateTime(Today());
  return today.year * 12 + today.month - (year * 12 + month);
}

}  // namespace zv::test
