#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::platform {

// Milliseconds from a fixed point, wrapping at 2^32.
std::uint32_t TickCount();

// Full path of the running program, and the current working directory (empty
// when unavailable).
std::string ProgramPath();
std::string WorkingDirectory();

// Starts a shell command (/bin/sh -c) detached in its own session, with stdin,
// stdout and stderr on /dev/null and none of our other files, without waiting
// for it and without leaving a zombie. False when it could not be started; the
// command's own failure is not seen.
bool RunHidden(std::string_view command);

void SleepMs(unsigned milliseconds);

}  // namespace zv::platform
