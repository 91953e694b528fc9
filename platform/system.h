#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::platform {

// Milliseconds from a fixed point, wrapping at 2^32.
std::uint32_t TickCount();

// Full path of the running program, and the current working directory.
std::string ProgramPath();
std::string WorkingDirectory();

// Starts a shell command detached, with no input or output, without waiting.
// False when it could not be started.
bool RunHidden(std::string_view command);

void SleepMs(unsigned milliseconds);

}  // namespace zv::platform
