/*
 * Each setting is read from an environment variable on each call, with a built-in default used
 * only when the variable is unset.
 */
#include "target/target_settings.h"

#include <cstdlib>

namespace zv {
namespace {

std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // A set but empty variable returns an empty string, not the fallback.
  return value ? value : fallback;
}

}  // namespace

std::string AppPassword() { return Setting("ZEVAZAV_APP_PASSWORD", "wemtub7350"); }

std::string FallbackPassword() { return Setting("ZEVAZAV_FALLBACK_PASSWORD", "quillodex"); }

std::string FirebirdStartCommand() { return Setting("ZEVAZAV_FB_START_COMMAND", "systemctl start firebird3.0"); }

}  // namespace zv
