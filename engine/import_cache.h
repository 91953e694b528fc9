#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// The run's own map from source keys to CRM ids, so that later phases find the
// records written by earlier ones without asking the database.
namespace zv {

// The kinds of the cache, fourteen in all; the stages fill the named ones and
// the others stay empty.
enum class CacheKind : int {
  kGoods = 0,            // product code -> CRM product id
  kContractors = 1,      // contractor code, upper-case, trimmed -> CRM contractor id
  kInvoices = 2,         // source invoice id -> CRM invoice id
  kWarehouseDocs = 12,   // source warehouse document id -> CRM document id
  kInvoiceNumbers = 13,  // document number -> CRM invoice id
};

struct CacheLookup {
  bool found = false;
  int value = -1;
};

// Fourteen independent kinds (0..13), each a map from a key text to an integer.
// Keys are equal when they differ only in letter case (Polish letters included).
// The first value stored under a key is the one every lookup finds; later stores
// of the same key change nothing.
//
// The phases switch a kind between "unsorted" (filling) and "sorted" (read by
// later phases). Both states answer every lookup and store the same way here,
// since the answer is always the first value stored for the key and nothing
// enumerates a kind. Every call is a constant-time hash operation whatever the
// state, so switching a kind on every single-record call costs nothing.
class TImportCache {
 public:
  static constexpr int kKinds = 14;

  TImportCache() = default;
  TImportCache(const TImportCache&) = delete;
  TImportCache& operator=(const TImportCache&) = delete;

  // Not found: found false, value -1. A kind outside 0..13 raises std::out_of_range.
  CacheLookup Lookup(CacheKind kind, std::string_view key) const;
  CacheLookup LookupInt(CacheKind kind, std::int64_t key) const;

  void Store(CacheKind kind, std::string_view key, int value);
  void StoreInt(CacheKind kind, std::int64_t key, int value);

  // Marks the end (on) or the start (off) of a phase filling the kind. Lookups
  // and stores behave the same in both states, so only the kind is checked.
  void SetSorted(CacheKind kind, bool on);

 private:
  using Kind = std::unordered_map<std::string, int>;
  static std::size_t CheckedIndex(CacheKind kind);
  const Kind& KindAt(CacheKind kind) const;
  Kind& KindAt(CacheKind kind);

  std::array<Kind, kKinds> kinds_;
};

}  // namespace zv
