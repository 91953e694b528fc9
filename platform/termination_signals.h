#pragma once

// SIGTERM, SIGINT and SIGHUP end the process at once, whatever libraries
// loaded later do with those signals. The worker is started and stopped by
// its CRM; when the CRM or a service manager asks it to go, a run in progress
// is abandoned: the database server rolls back its open transaction.
namespace zv::platform {

// Call first in main, before any other thread exists.
void ExitOnTerminationSignals();

}  // namespace zv::platform
