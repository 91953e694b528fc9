#pragma once

#include <span>
#include <string>
#include <string_view>

// Small file helpers of the whole process: marker files and plain-text files
// written line by line.
namespace zv {

// True when `path` names an existing file that is not a directory.
bool IsRegularFile(const std::string& path);

// The marker "debug.txt" next to the program: the import lock then shows its
// errors in a message box.
bool DebugMarkerPresent();

// Writes each line followed by CR LF. Appends when the file exists and
// `rewrite` is false; otherwise the file is created or emptied first. Never
// raises: false on any input/output error. Only this user may write the file:
// it is made (or left) without write access for group and others, and a file
// of another user or a symbolic link is not written (false).
bool SaveLinesToFile(const std::string& path, std::span<const std::string> lines, bool rewrite);
bool SaveLineToFile(const std::string& path, const std::string& line, bool rewrite);

// "TRUE" or "FALSE".
std::string BoolText(bool value);

}  // namespace zv
