#include "engine/import_cache.h"

#include <stdexcept>
#include <string>

#include "platform/text.h"

namespace zv {

void TImportCache::CheckKind(int kind) {
  if (kind < 0 || kind >= kKinds) throw std::out_of_range("import cache kind " + std::to_string(kind));
}

const TImportCache::Kind& TImportCache::KindAt(int kind) const {
  CheckKind(kind);
  return kinds_[static_cast<std::size_t>(kind)];
}

TImportCache::Kind& TImportCache::KindAt(int kind) {
  CheckKind(kind);
  return kinds_[static_cast<std::size_t>(kind)];
}

CacheLookup TImportCache::Lookup(int kind, std::string_view key) const {
  const Kind& entries = KindAt(kind);
  const auto it = entries.find(text::CaseFoldKey(key));
  if (it == entries.end()) return {};
  return {true, it->second};
}

CacheLookup TImportCache::LookupInt(int kind, std::int64_t key) const {
  return Lookup(kind, std::to_string(key));
}

void TImportCache::Store(int kind, std::string_view key, int value) {
  KindAt(kind).try_emplace(text::CaseFoldKey(key), value);
}

void TImportCache::StoreInt(int kind, std::int64_t key, int value) {
  Store(kind, std::to_string(key), value);
}

void TImportCache::SetSorted(int kind, bool /*on*/) { CheckKind(kind); }

}  // namespace zv
