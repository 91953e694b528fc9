#pragma once

#include <string>

// The program's four-number file version. The executable carries it as a stamp:
// this marker followed by "major.minor.release.build" and a NUL byte, so that it
// can be read back from the file alone, whatever the file's format.
#define ZV_FILE_VERSION_MARKER "@(#)zevazav file version "

namespace zv {

// The four numbers of the version stamp in the file at `path`, joined by ".";
// empty text when the file carries no stamp or cannot be read. Never raises.
std::string FileVersionText(const std::string& path);

}  // namespace zv
