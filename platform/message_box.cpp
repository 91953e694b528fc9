/*
 * Stands in for dialogs by writing each message as one line to stderr and, when the environment
 * variable names a file, appending the same line there. A failed stderr write is ignored, while a
 * log that cannot be opened or written is reported through LogProblem.
 */
#include "platform/message_box.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/diagnostics.h"

namespace zv::platform {
namespace {

// write may accept fewer bytes than asked, so it loops; EINTR is retried, and an error or zero
// count gives false.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

void ShowMessageBox(std::string_view caption, std::string_view text) {
  std::string entry = std::string(caption) + ": " + std::string(text) + "\n";
  WriteAll(STDERR_FILENO, entry);
  const char* log = std::getenv("ZEVAZAV_MESSAGE_LOG");
  if (!log || !*log) return;
  // O_APPEND puts each write at the end even when other processes append too; mode 0600 applies
  // only when the file is created.
  int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    LogProblem("message box", std::string("cannot open ") + log + ": " + std::strerror(errno));
    return;
  }
  if (!WriteAll(fd, entry)) LogProblem("message box", std::string("cannot write ") + log + ": " + std::strerror(errno));
  ::close(fd);
}

void ShowProgressWindow(std::string_view line) { WriteAll(STDERR_FILENO, std::string(line) + "\n"); }

}  // namespace zv::platform
