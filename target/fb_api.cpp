/*
 * Fetches the Firebird master and util interfaces once per process through function-local statics.
 * Status wraps one client status object in a CheckStatusWrapper, disposes it on destruction, and
 * passes any error state to RaiseStatus in Check.
 */
#include "target/fb_api.h"

#include "target/target_error.h"

namespace zv::fb {

Firebird::IMaster* Master() {
  static Firebird::IMaster* master = Firebird::fb_get_master_interface();
  return master;
}

Firebird::IUtil* Util() {
  static Firebird::IUtil* util = Master()->getUtilInterface();
  return util;
}

Status::Status() : status_(Master()->getStatus()), wrapper_(status_) {}

Status::~Status() { status_->dispose(); }

bool Status::Failed() const {
  return (const_cast<Firebird::CheckStatusWrapper&>(wrapper_).getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

void Status::Check() {
  if (Failed()) RaiseStatus(&wrapper_);
}

}  // namespace zv::fb
