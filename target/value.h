#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/datetime.h"

namespace zv::fb {

// A date-time value; a separate type so that a day count is never taken for a
// plain number.
struct DateTimeValue {
  TDateTime days = 0;
  bool operator==(const DateTimeValue&) const = default;
};

// One parameter or field value as the program sees it: null, a whole number, a
// floating-point number, a UTF-8 text or a date-time. The As* readers convert
// between them the way the CRM's data needs: a null reads as 0, an empty text
// or the zero date; a text that is not a number cannot be read as one.
class Value {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string, DateTimeValue>;

  Value() = default;
  Value(std::int64_t v) : v_(v) {}
  Value(int v) : v_(static_cast<std::int64_t>(v)) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(DateTimeValue v) : v_(v) {}

  bool IsNull() const noexcept { return std::holds_alternative<std::monostate>(v_); }

  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  double AsFloat() const;
  std::string AsString() const;
  TDateTime AsDateTime() const;

  bool operator==(const Value&) const = default;

 private:
  Storage v_;
};

}  // namespace zv::fb
