#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "target/value.h"

namespace zv::fb {

// SQL names compare without regard to letter case.
bool SameIdentifier(std::string_view a, std::string_view b);

// The parameters of a query or a stored procedure, found by position or by
// name (letter case ignored). A value set stays until it is set again; a
// parameter never set is null.
class ParamSet {
 public:
  struct Entry {
    std::string name;
    bool output = false;
    Value value;
  };

  void Clear() { entries_.clear(); }
  void Add(std::string name, bool output) { entries_.push_back({std::move(name), output, Value()}); }
  std::size_t Size() const noexcept { return entries_.size(); }

  // Raise a clear error for an unknown name or a position out of range.
  std::size_t IndexOf(std::string_view name) const;
  Entry& At(std::size_t index);
  const Entry& At(std::size_t index) const;

 private:
  std::vector<Entry> entries_;
};

// One parameter: typed setters (inputs only) and the As* readers of its
// current value (for an output: the value of the last execution).
class ParamRef {
 public:
  // Raises for a position out of range.
  ParamRef(ParamSet& set, std::size_t index) : set_(&set), index_(index) { set.At(index); }

  const std::string& Name() const { return set_->At(index_).name; }
  std::size_t Position() const noexcept { return index_; }

  void SetInteger(std::int32_t v) { Set(Value(static_cast<std::int64_t>(v))); }
  void SetInt64(std::int64_t v) { Set(Value(v)); }
  void SetFloat(double v) { Set(Value(v)); }
  void SetString(std::string_view v) { Set(Value(std::string(v))); }
  void SetString(const std::string& v) { Set(Value(v)); }
  void SetString(const char* v) { Set(Value(std::string(v))); }
  void SetDateTime(TDateTime v) { Set(Value(DateTimeValue{v})); }
  void SetNull() { Set(Value()); }
  // An empty optional sets null.
  void SetInteger(std::optional<std::int32_t> v) { v ? SetInteger(*v) : SetNull(); }
  void SetInt64(std::optional<std::int64_t> v) { v ? SetInt64(*v) : SetNull(); }
  void SetFloat(std::optional<double> v) { v ? SetFloat(*v) : SetNull(); }
  void SetString(const std::optional<std::string>& v) { v ? SetString(*v) : SetNull(); }
  void SetDateTime(std::optional<TDateTime> v) { v ? SetDateTime(*v) : SetNull(); }
  void Set(Value v);

  const Value& Get() const { return set_->At(index_).value; }
  bool IsNull() const { return Get().IsNull(); }
  std::int32_t AsInteger() const { return Get().AsInteger(); }
  std::int64_t AsInt64() const { return Get().AsInt64(); }
  double AsFloat() const { return Get().AsFloat(); }
  std::string AsString() const { return Get().AsString(); }
  TDateTime AsDateTime() const { return Get().AsDateTime(); }

 private:
  ParamSet* set_;
  std::size_t index_;
};

}  // namespace zv::fb
