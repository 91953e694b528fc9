#pragma once

#include <string>

// Settings of the target connection, read from the environment when needed.
// A variable that is set wins even when it is empty.
namespace zv {

// ZEVAZAV_APP_PASSWORD, default "wemtub7350": the password of the CRM's
// application login `planer`, which reads the administrator password.
std::string AppPassword();

// ZEVAZAV_FALLBACK_PASSWORD, default "quillodex": the administrator password
// used when the database holds none for its copy.
std::string FallbackPassword();

// ZEVAZAV_FB_START_COMMAND, default "systemctl start firebird3.0": the command
// that starts the local Firebird service when the first connection to a local
// server fails. Empty: no start and no retry.
std::string FirebirdStartCommand();

}  // namespace zv
