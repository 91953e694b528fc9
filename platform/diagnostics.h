#pragma once

#include <functional>
#include <string_view>

namespace zv::platform {

// One line on stderr, "zevazav[pid]: area: what", for a problem the program
// survives but nobody should miss (a refused peer, a bad frame, an exception
// that left a thread or a handler). Written in a single call so that lines of
// different threads do not mix.
void LogProblem(std::string_view area, std::string_view what);

// Runs `work`; an exception leaving it is logged as "<what> failed: <message>"
// and goes no further. For code that must survive whatever it calls.
void RunLogged(std::string_view area, std::string_view what, const std::function<void()>& work);

}  // namespace zv::platform
