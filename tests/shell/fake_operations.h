#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/import_thread_control.h"
#include "shell/opcje.h"

// Stand-ins for the database layers and the import thread, for the control
// window's own tests: each operation records its call and fails when told to.
namespace zv::test {

class FakeImportThread : public ImportThreadControl {
 public:
  void SetBranch(int nr_oddzialu, bool flaga_oddzialow) override;
  void SetPriorityBelowNormal() override { below_normal = true; }
  void Terminate() override;
  void HandOver(const TOpcjeGImp& opcje, bool odmowa) override;
  void Resume() override;

  std::optional<int> branch;
  bool branch_flag = false;
  bool below_normal = false;
  bool terminated = false;
  bool terminated_before_resume = false;
  bool resumed = false;
  std::optional<TOpcjeGImp> handed_over;
  bool odmowa = false;
};

struct FakeOperations {
  // Every call in order, e.g. "ConnectFPPCS", "ZalozBlokade 100 5 3".
  std::vector<std::string> calls;
  // A non-empty text makes the operation raise zv::Error with it.
  std::string load_error, connect_error, commit_error, save_next_error, save_finished_error, usun_error;
  // What LoadConfiguration puts into the record.
  std::string katalog1;
  int id_oddzialu = 0;
  bool lock_placed = true;
  int lock_key = 77;
  bool create_thread_fails = false;
  // The last thread created; the main loop's share of it lives in `running`
  // from its resumption until the test ends the run.
  std::weak_ptr<FakeImportThread> thread;
  std::shared_ptr<FakeImportThread> running;
};

// The one instance the operations use; reset by each test.
FakeOperations& Fake();

}  // namespace zv::test
