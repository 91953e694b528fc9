/*
 * Replaces the control window's configuration, connection, schedule, lock and thread operations
 * with recorders. Each appends its name, with its arguments where it has any, to the shared call
 * log in Fake(), then throws zv::Error when its error text is set, or returns the canned value.
 * CreateImportThread hands out a FakeImportThread and keeps only a weak reference to it. Resume
 * turns that into the shared `running` reference, so the thread outlives the window's own handle
 * until the test lets it go.
 */
#include "tests/shell/fake_operations.h"

#include "platform/error.h"
#include "shell/control_operations.h"

namespace zv {
namespace test {

FakeOperations& Fake() {
  // One instance for the whole test binary, created on first use. Tests see each other's calls
  // unless they reset it.
  static FakeOperations fake;
  return fake;
}

void FakeImportThread::SetBranch(int nr_oddzialu, bool flaga_oddzialow) {
  branch = nr_oddzialu;
  branch_flag = flaga_oddzialow;
}

void FakeImportThread::Terminate() {
  terminated = true;
  // Records a stop that came before the thread was ever resumed, so tests can tell it apart from
  // stopping a running thread.
  if (!resumed) terminated_before_resume = true;
  Fake().calls.push_back("Terminate");
}

void FakeImportThread::HandOver(const TOpcjeGImp& opcje, bool refused) {
  handed_over = opcje;
  odmowa = refused;
}

void FakeImportThread::Resume() {
  resumed = true;
  Fake().calls.push_back("Resume");
  // Fake().thread is a weak_ptr: if the thread is already gone, `running` becomes empty.
  Fake().running = Fake().thread.lock();
}

namespace {

void FailIfSet(const std::string& error) {
  // An empty text means "no failure", so every operation succeeds by default.
  if (!error.empty()) throw Error(error);
}

}  // namespace
}  // namespace test

using test::Fake;

void LoadConfiguration(TOpcjeGImp& opcje) {
  Fake().calls.push_back("LoadConfiguration");
  test::FailIfSet(Fake().load_error);
  opcje.Katalog1 = Fake().katalog1;
  opcje.IdOddzialu = Fake().id_oddzialu;
}

void ConnectFPPCS(const TOpcjeGImp&) {
  Fake().calls.push_back("ConnectFPPCS");
  test::FailIfSet(Fake().connect_error);
}

void CommitPytanieIfActive() {
  Fake().calls.push_back("CommitPytanieIfActive");
  test::FailIfSet(Fake().commit_error);
}

void SaveNextRunTime(TOpcjeGImp&) {
  Fake().calls.push_back("SaveNextRunTime");
  test::FailIfSet(Fake().save_next_error);
}

void SaveRunFinished(const TOpcjeGImp&) {
  Fake().calls.push_back("SaveRunFinished");
  test::FailIfSet(Fake().save_finished_error);
}

bool ZalozBlokade(int object_kind, int object_key, int session, int& lock_key) {
  Fake().calls.push_back("ZalozBlokade " + std::to_string(object_kind) + " " + std::to_string(object_key) + " " +
                         std::to_string(session));
  // When no lock is to be placed, the call returns false and leaves lock_key as the caller passed
  // it.
  if (!Fake().lock_placed) return false;
  lock_key = Fake().lock_key;
  return true;
}

void UsunBlokade(int lock_key) {
  Fake().calls.push_back("UsunBlokade " + std::to_string(lock_key));
  test::FailIfSet(Fake().usun_error);
}

void CloseTargetConnection() { Fake().calls.push_back("CloseTargetConnection"); }

std::shared_ptr<ImportThreadControl> CreateImportThread(platform::EventLoop&, platform::WParam start_value,
                                                        platform::WindowHandle reply_window) {
  // Records only whether a reply window was given, not the handle itself, whose value varies.
  Fake().calls.push_back("CreateImportThread " + std::to_string(start_value) + " " +
                         std::to_string(reply_window != 0));
  // Throws before a new thread is stored, so Fake().thread still points to any earlier one.
  if (Fake().create_thread_fails) throw Error("no thread");
  auto thread = std::make_shared<test::FakeImportThread>();
  Fake().thread = thread;
  return thread;
}

}  // namespace zv
