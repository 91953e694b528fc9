/*
 * Turns an item's document and line numbers into its key text and into one 64-bit integer, and
 * reads a key text back into that integer only when formatting its numbers again gives the same
 * text.
 */
#include "stages/warehouse_item_key.h"

#include <charconv>

namespace zv {
namespace {

// The number a text writes exactly as std::to_string would, or nothing.
std::optional<std::int32_t> CanonicalNumber(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The round trip refuses texts that from_chars accepts but WarehouseItemKey never writes, such
  // as "007" or "-0".
  if (std::to_string(value) != text) return std::nullopt;
  return value;
}

}  // namespace

std::string WarehouseItemKey(std::int32_t document, std::int32_t line) {
  return std::to_string(document) + "_" + std::to_string(line);
}

std::uint64_t PackedItemKey(std::int32_t document, std::int32_t line) {
  // Casting through uint32_t first keeps a negative line from sign-extending over the document's
  // high half: (1234, 2) packs to 1234 << 32 | 2.
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(document)) << 32 | static_cast<std::uint32_t>(line);
}

std::optional<std::uint64_t> PackedItemKey(std::string_view key) {
  const std::size_t separator = key.find('_');
  if (separator == std::string_view::npos) return std::nullopt;
  const auto document = CanonicalNumber(key.substr(0, separator));
  const auto line = CanonicalNumber(key.substr(separator + 1));
  if (!document || !line) return std::nullopt;
  return PackedItemKey(*document, *line);
}

}  // namespace zv
