#pragma once

#include <string>
#include <string_view>

#include "platform/control_channel.h"

// Where this user's windows live. Every window is a listening socket
// "w<handle>.sock" with its caption beside it in "w<handle>.caption" (captions
// hold "/" and may be long, so they cannot be socket names).
namespace zv::platform {

// $ZEVAZAV_RUNTIME_DIR, else $XDG_RUNTIME_DIR/zevazav, else /tmp/zevazav-<uid>;
// created with mode 0700. Throws zv::Error when it cannot be created or is not
// safe: not a plain directory, owned by another user, or open to group/others.
std::string RuntimeDirectory();

std::string EndpointPath(const std::string& dir, WindowHandle handle);

// A blocking socket (close-on-exec) connected to the window's endpoint; -1
// when no window of this user has the handle. Problems other than a missing
// window are logged.
int ConnectToEndpoint(WindowHandle handle);

// A handle no other window on this machine has: the process id and a counter.
WindowHandle NewWindowHandle();

// Replaces the caption file in one step, so a search never reads half of it.
// Throws zv::Error.
void PublishCaption(const std::string& dir, WindowHandle handle, const std::string& caption);
void RemoveEndpoint(const std::string& dir, WindowHandle handle);

// The live window with exactly this caption (the lowest handle when several
// have it); 0 when none. Leftovers of processes that have ended are removed.
WindowHandle FindEndpoint(const std::string& dir, std::string_view caption);

}  // namespace zv::platform
