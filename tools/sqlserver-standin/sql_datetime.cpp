/*
 * Converts between this server's double datetime and SQL Server's pair of day count and ticks,
 * maps day numbers to calendar dates through the platform date encoding, and parses datetime
 * literal text. The platform functions count days from a different day 0, so DateOf and DaysOf add
 * or subtract kEpochShift around them. ParseDateTimeText checks the date by a round trip through
 * DaysOf and DateOf. It then rounds the result to whole ticks, so a parsed value equals what a
 * stored datetime would hold.
 */
#include "tools/sqlserver-standin/sql_datetime.h"

#include <charconv>
#include <cmath>

#include "platform/datetime.h"

namespace zv::standin {
namespace {

// 86400 seconds a day times 300 ticks a second.
constexpr std::uint32_t kTicksPerDay = 86400u * 300u;
// Our own day 0 is 1899-12-30, SQL Server's is 1900-01-01.
constexpr double kEpochShift = 2.0;

// Takes exactly `digits` characters as a number and consumes them only on success; the end check
// rejects input such as "2a".
bool ReadNumber(std::string_view& s, std::size_t digits, int& value) {
  if (s.size() < digits) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + digits, value);
  if (ec != std::errc() || end != s.data() + digits) return false;
  s.remove_prefix(digits);
  return true;
}

bool Expect(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

}  // namespace

DateTimeValue SplitDateTime(double days) {
  // floor keeps the day below the value for negatives: -0.25 gives day -1 and fraction 0.75, that
  // is 19440000 ticks.
  double whole = std::floor(days);
  auto ticks = static_cast<std::int64_t>(std::llround((days - whole) * kTicksPerDay));
  // Rounding a fraction just under 1 can give a full day of ticks; that carries into the next day
  // with ticks 0, keeping ticks in range.
  if (ticks >= kTicksPerDay) {
    ticks -= kTicksPerDay;
    whole += 1;
  }
  return {static_cast<std::int32_t>(whole), static_cast<std::uint32_t>(ticks)};
}

double JoinDateTime(DateTimeValue v) { return v.days + static_cast<double>(v.ticks) / kTicksPerDay; }

// Half-open: kMaxDateTime itself is out of range.
bool InDateTimeRange(double days) { return days >= kMinDateTime && days < kMaxDateTime; }

CivilDate DateOf(double days) {
  // floor drops the time of day, and the shift converts to the platform's day 0 before decoding.
  const auto p = zv::DecodeDateTime(std::floor(days) + kEpochShift);
  return {p.year, p.month, p.day};
}

double DaysOf(int year, int month, int day) { return zv::EncodeDate(year, month, day) - kEpochShift; }

std::optional<double> ParseDateTimeText(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  int year = 0, month = 0, day = 0;
  if (!ReadNumber(s, 4, year)) return std::nullopt;
  // Dashes are all or nothing: with a first dash the second is required, and without one the
  // eight-digit form is read.
  const bool dashes = Expect(s, '-');
  if (!ReadNumber(s, 2, month) || (dashes && !Expect(s, '-')) || !ReadNumber(s, 2, day)) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // Rejects any date whose month and day do not come back unchanged from the round trip through
  // the platform encoding.
  const CivilDate check = DateOf(DaysOf(year, month, day));
  if (check.month != month || check.day != day) return std::nullopt;
  int hour = 0, minute = 0, second = 0, millis = 0;
  if (!s.empty()) {
    // The time may follow after a single space or a "T".
    if (!Expect(s, ' ') && !Expect(s, 'T')) return std::nullopt;
    if (!ReadNumber(s, 2, hour) || !Expect(s, ':') || !ReadNumber(s, 2, minute)) return std::nullopt;
    // Seconds are optional, so "hh:mm" alone is accepted.
    if (Expect(s, ':') && !ReadNumber(s, 2, second)) return std::nullopt;
    if (Expect(s, '.')) {
      // Digits weigh 100, 10 and 1 ms, and later ones weigh 0: ".5" is 500 ms and ".1234" is 123
      // ms.
      int scale = 100;
      for (; !s.empty() && s.front() >= '0' && s.front() <= '9'; s.remove_prefix(1), scale /= 10) {
        millis += (s.front() - '0') * scale;
      }
    }
    // Any leftover text, such as a zone suffix, rejects the literal, as does an hour of 24.
    if (!s.empty() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }
  const double time = (hour * 3600.0 + minute * 60.0 + second + millis / 1000.0) / 86400.0;
  const double days = DaysOf(year, month, day) + time;
  if (!InDateTimeRange(days)) return std::nullopt;
  // Rounds to ticks of 1/300 s: 1 ms is 0.3 tick and becomes 0, while 2 ms is 0.6 tick and becomes
  // 1 tick.
  return JoinDateTime(SplitDateTime(days));
}

}  // namespace zv::standin
