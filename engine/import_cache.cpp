/*
 * Keeps fourteen separate maps from key text to CRM id, chosen by the numeric value of the cache
 * kind. Every access goes through CheckedIndex, so a kind outside 0..13 raises before any map is
 * touched. Keys are case-folded both when looked up and when stored, and integer keys are first
 * turned into their decimal text.
 */
#include "engine/import_cache.h"

#include <stdexcept>
#include <string>

#include "platform/text.h"

namespace zv {

std::size_t TImportCache::CheckedIndex(CacheKind kind) {
  const int index = static_cast<int>(kind);
  if (index < 0 || index >= kKinds) throw std::out_of_range("import cache kind " + std::to_string(index));
  return static_cast<std::size_t>(index);
}

const TImportCache::Kind& TImportCache::KindAt(CacheKind kind) const { return kinds_[CheckedIndex(kind)]; }

TImportCache::Kind& TImportCache::KindAt(CacheKind kind) { return kinds_[CheckedIndex(kind)]; }

CacheLookup TImportCache::Lookup(CacheKind kind, std::string_view key) const {
  const Kind& entries = KindAt(kind);
  const auto it = entries.find(text::CaseFoldKey(key));
  if (it == entries.end()) return {};
  return {true, it->second};
}

CacheLookup TImportCache::LookupInt(CacheKind kind, std::int64_t key) const {
  // LookupInt(kind, 42) and Lookup(kind, "42") read the same entry of the same kind.
  return Lookup(kind, std::to_string(key));
}

void TImportCache::Store(CacheKind kind, std::string_view key, int value) {
  // try_emplace leaves an existing entry alone: storing 7 and then 9 under the same folded key
  // keeps 7.
  KindAt(kind).try_emplace(text::CaseFoldKey(key), value);
}

void TImportCache::StoreInt(CacheKind kind, std::int64_t key, int value) { Store(kind, std::to_string(key), value); }

void TImportCache::SetSorted(CacheKind kind, bool /*on*/) { CheckedIndex(kind); }

}  // namespace zv
