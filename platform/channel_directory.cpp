/*
 * Maps window handles to files in one private per-user directory, where each live window has a
 * listening socket and a caption file named after its handle. A handle packs the creating process
 * id above a 20-bit counter. That lets FindEndpoint recognise leftovers of ended processes by
 * their names alone and delete them. RuntimeDirectory resolves and checks the directory, and every
 * other call builds paths under it. FindEndpoint accepts a caption match only when a probe
 * connection to the socket beside it succeeds.
 */
#include "platform/channel_directory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include "platform/diagnostics.h"
#include "platform/error.h"

namespace zv::platform {
namespace {

// These are the low bits of a window handle, holding the per-process counter; the bits above hold
// the process id.
constexpr int kCounterBits = 20;
// Room for "/w<19 digits>.caption.tmp" within a socket address.
constexpr std::size_t kMaxDirectoryLength = sizeof(sockaddr_un::sun_path) - 32;

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// The first non-empty choice wins; an empty variable counts as unset.
std::string DefaultDirectory() {
  if (const char* own = std::getenv("ZEVAZAV_RUNTIME_DIR"); own && *own) return own;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::string(xdg) + "/zevazav";
  return "/tmp/zevazav-" + std::to_string(::geteuid());
}

std::string CaptionPath(const std::string& dir, WindowHandle handle) {
  return dir + "/w" + std::to_string(handle) + ".caption";
}

// The handle in an entry name "w<handle>.<anything>".
std::optional<WindowHandle> HandleOfEntry(const std::string& name) {
  // A name needs at least "w", one digit and a dot. strtoll must consume digits and stop exactly
  // at '.', so "w12.sock" gives 12, while "w12x.sock", "w.sock" and "w0.sock" give nothing.
  if (name.size() < 3 || name[0] != 'w') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long handle = std::strtoll(name.c_str() + 1, &end, 10);
  if (errno != 0 || end == name.c_str() + 1 || *end != '.' || handle <= 0) return std::nullopt;
  return handle;
}

bool ProcessAlive(WindowHandle handle) {
  // This undoes NewWindowHandle: with pid 1234 and serial 1 the handle is 1234 << 20 | 1, and
  // shifting right by 20 gives 1234 back.
  WindowHandle pid = handle >> kCounterBits;
  // kill() would read 0 and -1 as groups of processes.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 only checks that the process exists. EPERM means it exists but belongs to another
  // user, which still counts as alive.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Whether a window is listening on the socket: a probe connection that is
// closed at once (the window sees an empty connection).
bool Listening(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // The socket is non-blocking, so the probe never waits. EAGAIN or EINPROGRESS mean a listener
  // exists but has not accepted yet; a refused or missing socket counts as not listening.
  bool listening = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
                   errno == EAGAIN || errno == EINPROGRESS;
  ::close(fd);
  return listening;
}

// Reads the whole file as raw bytes. It gives nullopt when the file cannot be opened, so a caption
// that vanished never matches.
std::optional<std::string> ReadCaption(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string RuntimeDirectory() {
  std::string dir = DefaultDirectory();
  // The length is checked first, so every path built later fits in sun_path together with its
  // longest suffix.
  if (dir.size() > kMaxDirectoryLength) throw Error("control channel directory path too long: " + dir);
  // EEXIST is accepted so an existing directory is reused; the checks below then apply to it just
  // as to a new one.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw Error(SystemError("cannot create control channel directory", dir));
  }
  struct stat info {};
  // lstat does not follow links, so a symlink in place of the directory fails the S_ISDIR test.
  if (::lstat(dir.c_str(), &info) != 0) throw Error(SystemError("cannot inspect control channel directory", dir));
  if (!S_ISDIR(info.st_mode)) throw Error("control channel directory is not a directory: " + dir);
  if (info.st_uid != ::geteuid()) throw Error("control channel directory belongs to another user: " + dir);
  // mkdir with 0700 cannot grant group or other bits, so this only rejects a directory that
  // already existed with them.
  if ((info.st_mode & 077) != 0) throw Error("control channel directory is open to other users: " + dir);
  return dir;
}

std::string EndpointPath(const std::string& dir, WindowHandle handle) {
  return dir + "/w" + std::to_string(handle) + ".sock";
}

int ConnectToEndpoint(WindowHandle handle) {
  std::string path;
  // A bad directory is logged and reported as -1, the same result as a missing window.
  try {
    path = EndpointPath(RuntimeDirectory(), handle);
  } catch (const Error& e) {
    LogProblem("control channel", e.what());
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    LogProblem("control channel", std::string("cannot create a socket: ") + std::strerror(errno));
    return -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // Only EINTR is retried. ENOENT (no socket file) and ECONNREFUSED (a file with no listener) are
  // the normal no-such-window cases and are not logged.
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == EINTR) continue;
    if (errno != ENOENT && errno != ECONNREFUSED) {
      LogProblem("control channel", "cannot connect to " + path + ": " + std::strerror(errno));
    }
    ::close(fd);
    return -1;
  }
  return fd;
}

WindowHandle NewWindowHandle() {
  static std::atomic<WindowHandle> counter{0};
  WindowHandle serial = ++counter;
  // The counter is process-wide and atomic, so threads get distinct serials starting at 1. After
  // 2^20 - 1 windows it throws rather than spill into the pid bits.
  if (serial >= (WindowHandle{1} << kCounterBits)) throw Error("too many windows in one process");
  return (static_cast<WindowHandle>(::getpid()) << kCounterBits) | serial;
}

void PublishCaption(const std::string& dir, WindowHandle handle, const std::string& caption) {
  std::string path = CaptionPath(dir, handle);
  std::string temporary = path + ".tmp";
  // O_NOFOLLOW refuses a symlink planted at the temporary path. O_TRUNC drops whatever an
  // interrupted earlier publish left there.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw Error(SystemError("cannot write window caption", temporary));
  std::string_view rest = caption;
  // write may store less than asked, so the loop continues from where it stopped. EINTR is
  // retried; any other failure or a zero-byte write abandons the temporary file.
  while (!rest.empty()) {
    ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      std::string message = SystemError("cannot write window caption", temporary);
      ::close(fd);
      ::unlink(temporary.c_str());
      throw Error(message);
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(fd);
  // rename replaces the old caption in one step, so a reader sees either the old text or the new
  // one in full.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    std::string message = SystemError("cannot publish window caption", path);
    ::unlink(temporary.c_str());
    throw Error(message);
  }
}

void RemoveEndpoint(const std::string& dir, WindowHandle handle) {
  // The caption goes first: from then on no search finds the window.
  ::unlink(CaptionPath(dir, handle).c_str());
  ::unlink(EndpointPath(dir, handle).c_str());
}

WindowHandle FindEndpoint(const std::string& dir, std::string_view caption) {
  namespace fs = std::filesystem;
  WindowHandle found = 0;
  std::error_code error;
  // An error ends the scan quietly. Matches seen so far still count, and a missing directory
  // yields 0.
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    auto handle = HandleOfEntry(name);
    if (!handle) continue;
    // Any entry of a dead process (socket, caption or temporary file) is removed here, whatever
    // caption it carries.
    if (!ProcessAlive(*handle)) {
      ::unlink(it->path().c_str());
      continue;
    }
    // Only caption files are compared. Once a match is known, a higher handle is skipped without
    // being read; this keeps the lowest handle, since directory order is arbitrary.
    if (!name.ends_with(".caption") || (found != 0 && *handle > found)) continue;
    if (ReadCaption(it->path()) != caption) continue;
    // A caption whose socket has no listener does not count, so a window that died inside a live
    // process is not returned.
    if (Listening(EndpointPath(dir, *handle))) found = *handle;
  }
  return found;
}

}  // namespace zv::platform
