#pragma once

#include <string_view>

// Headless stand-ins for the dialogs the importer shows. A message box writes
// "<caption>: <text>" and a line end to stderr and, when ZEVAZAV_MESSAGE_LOG
// names a file, appends the same there so that callers and tests can see what a
// user would have seen. It never waits for anybody.
namespace zv::platform {

void ShowMessageBox(std::string_view caption, std::string_view text);

// The one-line progress window shown while the local database server starts.
void ShowProgressWindow(std::string_view line);

}  // namespace zv::platform
