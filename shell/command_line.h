#pragma once

#include <string>
#include <string_view>
#include <vector>

// The process's command line: switches of the form "-NAME" or "-NAME=value".
// Names compare without regard to letter case; values keep theirs.
namespace zv {

// The parameters the switches are read from, without the program's own path.
// The entry sets them once at start-up, before any other thread exists.
void SetProcessParameters(std::vector<std::string> parameters);
const std::vector<std::string>& ProcessParameters();

// True when some parameter is "-NAME", or begins with "-NAME=".
bool IsSwitch(std::string_view name);

// The text after the first "=" of the first parameter beginning "-NAME=";
// empty when there is none.
std::string SwitchValue(std::string_view name);

}  // namespace zv
