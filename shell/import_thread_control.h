#pragma once

#include <functional>
#include <string>

#include "shell/opcje.h"

namespace zv {

// The import thread as the control window drives it: created suspended,
// configured, possibly asked to terminate, handed its configuration and resumed.
class ImportThreadControl {
 public:
  virtual ~ImportThreadControl() = default;

  virtual void SetBranch(int nr_oddzialu, bool flaga_oddzialow) = 0;
  virtual void SetPriorityBelowNormal() = 0;
  virtual void Terminate() = 0;
  // The thread's own copy of the configuration and the refusal flag; a
  // refused start may come with the reason the window refused it for (empty
  // when there is none to tell, as for a lock another session holds).
  virtual void HandOver(const TOpcjeGImp& opcje, bool odmowa, const std::string& powod_odmowy) = 0;
  // `ended` runs on the main loop's thread right after the end-of-run
  // handler (which sends the end report); set before Resume.
  virtual void NotifyEnded(std::function<void()> ended) = 0;
  // Starts the run. From here the main loop keeps the thread alive until its
  // end-of-run handler has run; then it is freed.
  virtual void Resume() = 0;
};

}  // namespace zv
