/*
 * Finds parameter entries by name or position, raising an Error naming the missing one, and lets a
 * ParamRef store values only into input entries.
 */
#include "target/params.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/error.h"

namespace zv::fb {
// Folds only ASCII a to z; the four-iterator std::equal makes strings of different lengths
// unequal.
bool SameIdentifier(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return up(x) == up(y);
  });
}

std::size_t ParamSet::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (SameIdentifier(entries_[i].name, name)) return i;
  throw Error(fmt::format("Nie ma parametru {}", name));
}

ParamSet::Entry& ParamSet::At(std::size_t index) {
  if (index >= entries_.size())
    throw Error(fmt::format("Nie ma parametru numer {} (parametrów: {})", index, entries_.size()));
  return entries_[index];
}

const ParamSet::Entry& ParamSet::At(std::size_t index) const { return const_cast<ParamSet*>(this)->At(index); }

// The entry is looked up again on each call, so after Clear a stale ParamRef raises rather than
// writing.
void ParamRef::Set(Value v) {
  ParamSet::Entry& e = set_->At(index_);
  if (e.output) throw Error(fmt::format("Parametr {} jest wyjściowy i nie można go ustawić", e.name));
  e.value = std::move(v);
}

}  // namespace zv::fb
