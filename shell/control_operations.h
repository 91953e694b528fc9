#pragma once

#include <memory>

#include "platform/control_channel.h"
#include "shell/opcje.h"

// What the control window asks of the other layers while it serves the CRM's
// messages. Each operation raises zv::Error (or a subclass) on failure unless
// its comment says otherwise.
namespace zv {

class EventLoopRef;

// 0x402: reads the KONFIMPORT row of opcje.IdKonfImport into opcje. No row for
// the key changes nothing.
void LoadConfiguration(TOpcjeGImp& opcje);

// 0x403: opens the source connection from the configuration.
void ConnectFPPCS(const TOpcjeGImp& opcje);

// 0x403: commits the transaction of the target-side question query when active.
void CommitPytanieIfActive();

// 0x403: computes and stores the next scheduled run and the start time.
void SaveNextRunTime(TOpcjeGImp& opcje);

// 0x406: clears the running mark and stores the last-run time.
void SaveRunFinished(const TOpcjeGImp& opcje);

// 0x403: places the import lock; the key goes to lock_key. False when refused
// or failed (errors of the procedure do not pass on; a transaction that cannot
// start does).
bool ZalozBlokade(int object_kind, int object_key, int session, int& lock_key);

// 0x406: releases the import lock; never raises for a missing or dead connection.
void UsunBlokade(int lock_key);

// 0x406: closes the target connection before the process ends.
void CloseTargetConnection();

}  // namespace zv
