/*
 * Registers on an SQLite connection a collation and a set of zv_ scalar functions that reproduce
 * SQL Server's behaviour for comparison, conversion, division, case mapping, LEN and LIKE. Each
 * function reports a failure through sqlite3_result_error with a message of the form
 * "number|text". DecodeFunctionError splits such a message back into an SqlError once SQLite
 * returns it. Functions that share one implementation are told apart by the user-data pointer
 * given at registration, which points to namespace-scope objects. SQLite takes ownership of the
 * collator and deletes it with DestroyCollator.
 */
#include "tools/sqlserver-standin/sqlite_functions.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "platform/datetime.h"
#include "platform/text.h"
#include "tools/sqlserver-standin/sql_datetime.h"

namespace zv::standin {
namespace {

// Calls sqlite3_value_text before sqlite3_value_bytes so the byte count is that of the UTF-8 text;
// a NULL value yields an empty view.
std::string_view TextOf(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// Only the space character is stripped; tabs and other whitespace stay.
std::string_view WithoutTrailingSpaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// For example, number 8134 and "Divide by zero error encountered." become "8134|Divide by zero
// error encountered.", the shape DecodeFunctionError expects.
void Fail(sqlite3_context* ctx, int number, const std::string& message) {
  const std::string text = std::to_string(number) + "|" + message;
  sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

// --- collation -------------------------------------------------------------

int ComparePolish(void* collator, int na, const void* a, int nb, const void* b) {
  auto* coll = static_cast<icu::Collator*>(collator);
  // Trailing spaces are ignored on both sides, so 'abc' and 'abc  ' compare equal, as in SQL
  // Server's padded comparison.
  const auto sa = WithoutTrailingSpaces(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)));
  const auto sb = WithoutTrailingSpaces(std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb)));
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = coll->compareUTF8(icu::StringPiece(sa.data(), static_cast<int32_t>(sa.size())),
                                               icu::StringPiece(sb.data(), static_cast<int32_t>(sb.size())), status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void DestroyCollator(void* collator) { delete static_cast<icu::Collator*>(collator); }

std::unique_ptr<icu::Collator> MakePolishCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(icu::Locale("pl", "PL"), status));
  if (U_FAILURE(status) || !coll) throw std::runtime_error("ICU Polish collator unavailable");
  // Secondary strength makes letters that differ only in case compare equal, while accented
  // letters stay distinct.
  coll->setStrength(icu::Collator::SECONDARY);
  return coll;
}

// --- conversions -------------------------------------------------------------

// A value converted to datetime with SQL Server's implicit rules: numbers are
// day counts from 1900-01-01, texts are parsed. Reports the error and gives
// nullopt when the conversion fails.
std::optional<double> ToDateTime(sqlite3_context* ctx, sqlite3_value* v) {
  // Both callers return NULL before calling this, so the default branch is reached by blob values.
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
      const double days = sqlite3_value_double(v);
      if (!InDateTimeRange(days)) {
        Fail(ctx, 8115, "Arithmetic overflow error converting expression to data type datetime.");
        return std::nullopt;
      }
      return JoinDateTime(SplitDateTime(days));
    }
    case SQLITE_TEXT: {
      if (auto days = ParseDateTimeText(TextOf(v))) return days;
      Fail(ctx, 241, "Conversion failed when converting date and/or time from character string.");
      return std::nullopt;
    }
    default:
      Fail(ctx, 529, "Explicit conversion from data type varbinary to datetime is not allowed.");
      return std::nullopt;
  }
}

void DateTimeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // A NULL argument gives NULL; on a failed conversion the error is already set on ctx and no
  // result is written.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  if (auto days = ToDateTime(ctx, argv[0])) sqlite3_result_double(ctx, *days);
}

enum class DatePart { kYear, kMonth, kDay };

void DatePartFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const auto days = ToDateTime(ctx, argv[0]);
  if (!days) return;
  const CivilDate d = DateOf(*days);
  // The user data is the address of kYear, kMonth or kDay, chosen when zv_year, zv_month or zv_day
  // is registered.
  switch (*static_cast<const DatePart*>(sqlite3_user_data(ctx))) {
    case DatePart::kYear: return sqlite3_result_int(ctx, d.year);
    case DatePart::kMonth: return sqlite3_result_int(ctx, d.month);
    case DatePart::kDay: return sqlite3_result_int(ctx, d.day);
  }
}

void NowFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_double(ctx, JoinDateTime(SplitDateTime(zv::Now() - 2.0)));
}

// CAST(x AS int/bigint/smallint/tinyint/bit); the second argument is the type name.
void IntegerFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // The type name must be lower case; any name other than bigint, smallint or tinyint keeps the
  // int range, and bit ignores the range altogether.
  const std::string type(TextOf(argv[1]));
  std::int64_t low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max();
  if (type == "bigint") low = std::numeric_limits<std::int64_t>::min(), high = std::numeric_limits<std::int64_t>::max();
  if (type == "smallint") low = -32768, high = 32767;
  if (type == "tinyint") low = 0, high = 255;
  std::int64_t value = 0;
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: value = sqlite3_value_int64(argv[0]); break;
    case SQLITE_FLOAT: {
      // Fractions are cut toward zero, so 3.9 gives 3 and -3.9 gives -3; the bound keeps the cast
      // into int64 defined and also rejects NaN, for which both comparisons are false.
      const double d = std::trunc(sqlite3_value_double(argv[0]));
      if (!(d >= -9.2e18 && d <= 9.2e18)) {
        return Fail(ctx, 8115, "Arithmetic overflow error converting expression to data type " + type + ".");
      }
      value = static_cast<std::int64_t>(d);
      break;
    }
    default: {
      const std::string_view text = TextOf(argv[0]);
      std::string trimmed = zv::text::Trim(text);
      // std::from_chars takes a leading '-' but not '+', so the '+' is dropped first: ' +42 '
      // gives 42, while '4.5' or an empty string fails with 245 because not every character is
      // consumed.
      if (!trimmed.empty() && trimmed[0] == '+') trimmed.erase(0, 1);
      auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
      if (ec != std::errc() || end != trimmed.data() + trimmed.size() || trimmed.empty()) {
        return Fail(ctx, 245,
                    "Conversion failed when converting the varchar value '" + std::string(text) + "' to data type " +
                        type + ".");
      }
    }
  }
  // Any non-zero value gives 1 for bit, with no overflow check, so 300 becomes 1.
  if (type == "bit") return sqlite3_result_int(ctx, value != 0);
  // For tinyint, 256 or -1 fails with 8115.
  if (value < low || value > high) {
    return Fail(ctx, 8115, "Arithmetic overflow error converting expression to data type " + type + ".");
  }
  sqlite3_result_int64(ctx, value);
}

// CAST(x AS float/real/money).
void FloatFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
    default: {
      const std::string trimmed = zv::text::Trim(TextOf(argv[0]));
      double value = 0;
      auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
      if (ec != std::errc() || end != trimmed.data() + trimmed.size() || trimmed.empty()) {
        return Fail(ctx, 8114, "Error converting data type varchar to float.");
      }
      sqlite3_result_double(ctx, value);
    }
  }
}

// CAST(x AS varchar(n)): numbers as text, cut to n characters.
void TextFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  // The length is counted in characters, not bytes.
  const auto length = static_cast<std::size_t>(sqlite3_value_int(argv[1]));
  std::string text;
  if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
    char buffer[32];
    // std::to_chars writes the shortest text that reads back as the same double, which fits in 32
    // bytes; integers and texts use SQLite's own text form instead.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, sqlite3_value_double(argv[0]));
    text.assign(buffer, end);
  } else {
    text = std::string(TextOf(argv[0]));
  }
  if (zv::text::CharCount(text) > length) {
    // A text that is too long is cut to its first length characters, but a number that does not
    // fit fails, so CAST(12345 AS varchar(3)) gives 8115.
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
      return Fail(ctx, 8115, "Arithmetic overflow error converting numeric to data type varchar.");
    }
    text = zv::text::FirstChars(text, length);
  }
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void CaseFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  // Non-null user data, the address of kFlag, selects upper case, as registered for zv_upper.
  const bool upper = sqlite3_user_data(ctx) != nullptr;
  const std::string s = upper ? zv::text::UpperCase(TextOf(argv[0])) : zv::text::LowerCase(TextOf(argv[0]));
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// LEN: characters without the trailing spaces.
void LengthFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  // Leading spaces count but trailing ones do not: 'ab  ' gives 2 and '  ab' gives 4.
  sqlite3_result_int64(ctx, static_cast<std::int64_t>(zv::text::CharCount(WithoutTrailingSpaces(TextOf(argv[0])))));
}

void DivideFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const bool modulo = sqlite3_user_data(ctx) != nullptr;
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    return sqlite3_result_null(ctx);
  }
  // Two integers divide as integers, truncating toward zero: 7 / 2 is 3, -7 / 2 is -3 and -7 % 2
  // is -1.
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
    const std::int64_t a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
    if (b == 0) return Fail(ctx, 8134, "Divide by zero error encountered.");
    // A divisor of -1 is answered without dividing, since INT64_MIN / -1 overflows in C++; any
    // integer modulo -1 is 0.
    if (b == -1) return sqlite3_result_int64(ctx, modulo ? 0 : -a);
    return sqlite3_result_int64(ctx, modulo ? a % b : a / b);
  }
  // Any other pair, including a float with an integer, is computed in double: 7.0 / 2 is 3.5, and
  // fmod keeps the sign of the dividend.
  const double a = sqlite3_value_double(argv[0]), b = sqlite3_value_double(argv[1]);
  if (b == 0) return Fail(ctx, 8134, "Divide by zero error encountered.");
  sqlite3_result_double(ctx, modulo ? std::fmod(a, b) : a / b);
}

// LIKE with the wildcards %, _ and [set], case-insensitive as the collation.
bool Like(std::u32string_view s, std::u32string_view p) {
  while (!p.empty()) {
    const char32_t c = p.front();
    if (c == U'%') {
      p.remove_prefix(1);
      if (p.empty()) return true;
      // A '%' tries every suffix of s, from the whole string down to the empty one: for 'abc'
      // against 'a%c', the rest 'c' is tried against 'bc' and then 'c', which matches.
      for (std::size_t i = 0; i <= s.size(); ++i) {
        if (Like(s.substr(i), p)) return true;
      }
      return false;
    }
    if (s.empty()) return false;
    if (c == U'[') {
      const auto close = p.find(U']', 1);
      // A '[' with no later ']' falls through and is matched as a literal character.
      if (close != std::u32string_view::npos) {
        std::u32string_view set = p.substr(1, close - 1);
        const bool negate = !set.empty() && set.front() == U'^';
        if (negate) set.remove_prefix(1);
        bool hit = false;
        for (std::size_t i = 0; i < set.size(); ++i) {
          // A dash between two characters gives an inclusive range by code point, so [a-c] matches
          // b; a dash at the start or end of the set is a plain member.
          if (i + 2 < set.size() && set[i + 1] == U'-') {
            hit = hit || (s.front() >= set[i] && s.front() <= set[i + 2]);
            i += 2;
          } else {
            hit = hit || s.front() == set[i];
          }
        }
        // Fails when a plain set has no hit or a '^' set has one.
        if (hit == negate) return false;
        s.remove_prefix(1);
        p.remove_prefix(close + 1);
        continue;
      }
    }
    if (c != U'_' && c != s.front()) return false;
    s.remove_prefix(1);
    p.remove_prefix(1);
  }
  return s.empty();
}

std::u32string Folded(std::string_view s) {
  const std::string folded = zv::text::CaseFoldKey(s);
  std::u32string out;
  std::size_t i = 0;
  while (i < folded.size()) {
    const auto c = static_cast<unsigned char>(folded[i]);
    // The lead byte gives the count of continuation bytes and the mask keeps its payload bits:
    // 'ł', bytes C5 82, gives (0x05 << 6) | 0x02 = U+0142.
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra ? c & (0x3F >> extra) : c;
    ++i;
    for (int k = 0; k < extra && i < folded.size(); ++k, ++i) cp = (cp << 6) | (folded[i] & 0x3F);
    out.push_back(cp);
  }
  return out;
}

void LikeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    return sqlite3_result_null(ctx);
  }
  // Both sides are case-folded before matching; trailing spaces are removed from the pattern only.
  sqlite3_result_int(ctx, Like(Folded(TextOf(argv[0])), Folded(WithoutTrailingSpaces(TextOf(argv[1])))));
}

const DatePart kYear = DatePart::kYear, kMonth = DatePart::kMonth, kDay = DatePart::kDay;
// Only its address is used, as non-null user data; its value is not read.
int kFlag = 1;

void Register(sqlite3* db, const char* name, int args, void (*fn)(sqlite3_context*, int, sqlite3_value**),
              const void* user = nullptr, bool deterministic = true) {
  // Functions are deterministic unless stated otherwise, which lets SQLite treat calls with the
  // same arguments as giving the same result; zv_getdate opts out.
  const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
  // No destructor is passed for the user data, so what it points to must outlive the connection.
  if (sqlite3_create_function_v2(db, name, args, flags, const_cast<void*>(user), fn, nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error(std::string("registering ") + name + ": " + sqlite3_errmsg(db));
  }
}

}  // namespace

void RegisterSqlServerFunctions(sqlite3* db) {
  auto collator = MakePolishCollator();
  if (sqlite3_create_collation_v2(db, kCollationName, SQLITE_UTF8, collator.get(), ComparePolish, DestroyCollator) !=
      SQLITE_OK) {
    throw std::runtime_error(std::string("registering the collation: ") + sqlite3_errmsg(db));
  }
  // The release comes only after a successful registration, so the exception above leaves the
  // collator to the unique_ptr.
  collator.release();
  Register(db, "zv_datetime", 1, DateTimeFunction);
  Register(db, "zv_year", 1, DatePartFunction, &kYear);
  Register(db, "zv_month", 1, DatePartFunction, &kMonth);
  Register(db, "zv_day", 1, DatePartFunction, &kDay);
  Register(db, "zv_getdate", 0, NowFunction, nullptr, false);
  Register(db, "zv_integer", 2, IntegerFunction);
  Register(db, "zv_float", 1, FloatFunction);
  Register(db, "zv_text", 2, TextFunction);
  Register(db, "zv_upper", 1, CaseFunction, &kFlag);
  Register(db, "zv_lower", 1, CaseFunction);
  Register(db, "zv_len", 1, LengthFunction);
  Register(db, "zv_div", 2, DivideFunction);
  // zv_div and zv_mod share DivideFunction; kFlag's address marks the modulo variant.
  Register(db, "zv_mod", 2, DivideFunction, &kFlag);
  Register(db, "zv_like", 2, LikeFunction);
}

std::optional<SqlError> DecodeFunctionError(const std::string& sqlite_message) {
  const auto bar = sqlite_message.find('|');
  // Messages with no bar, or starting with one, are ordinary SQLite errors rather than ones made
  // by Fail.
  if (bar == std::string::npos || bar == 0) return std::nullopt;
  int number = 0;
  auto [end, ec] = std::from_chars(sqlite_message.data(), sqlite_message.data() + bar, number);
  // The part before the first bar must be a whole number: "8134|Divide by zero error encountered."
  // gives SqlError 8134 with the text after the bar, while "near x|y" gives nullopt.
  if (ec != std::errc() || end != sqlite_message.data() + bar) return std::nullopt;
  return SqlError(number, sqlite_message.substr(bar + 1));
}

}  // namespace zv::standin
