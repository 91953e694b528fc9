#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How a warehouse item is known by its source key: its document's E_ID and
// its line number E_LP as decimal texts joined by "_" (1234_2), the form in
// which the item stage records the item in the CRM's key map.
namespace zv {

std::string WarehouseItemKey(std::int32_t document, std::int32_t line);

// Both numbers in one integer, so that a run can hold every source item of
// the analysed period in a set of plain integers.
std::uint64_t PackedItemKey(std::int32_t document, std::int32_t line);

// The packed form of a key text, or nothing when the text is not exactly what
// WarehouseItemKey makes of some item (a leading zero, a blank, a letter...):
// such a text names no source item.
std::optional<std::uint64_t> PackedItemKey(std::string_view key);

}  // namespace zv
