#pragma once

#include <cstddef>
#include <string_view>

namespace zv {

// The calls an import procedure gets per statement with the CRM database
// `database` (as attached: "host:path" for a server, a plain path for the
// embedded engine). ZEVAZAV_CALLS_PER_PACK, default kDefaultCallsPerPack; 1
// (or anything not a positive number) sends one call per statement. Only a
// server gains from packing, whose round trips it saves: with the embedded
// engine a pack is slower than its calls alone, so there it is always 1.
inline constexpr std::size_t kDefaultCallsPerPack = 32;
std::size_t CallsPerPack(std::string_view database);

}  // namespace zv
