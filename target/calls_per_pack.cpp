#include "target/calls_per_pack.h"

#include <cstdlib>
#include <optional>

#include "platform/text.h"

namespace zv {
namespace {

// A name with a host before its ":" reaches a server; a plain path opens the
// file in the embedded engine.
bool ReachesServer(std::string_view database) {
  const std::size_t colon = database.find(':');
  return colon != std::string_view::npos && colon > 0 && !database.starts_with('/') && !database.starts_with('.');
}

}  // namespace

std::size_t CallsPerPack(std::string_view database) {
  if (!ReachesServer(database)) return 1;
  const char* value = std::getenv("ZEVAZAV_CALLS_PER_PACK");
  if (!value) return kDefaultCallsPerPack;
  const std::optional<std::int32_t> calls = text::WholeNumber(value);
  return calls && *calls > 0 ? static_cast<std::size_t>(*calls) : 1;
}

}  // namespace zv
