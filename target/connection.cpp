/*
 * Owns one Firebird attachment: builds the login's parameter block, attaches, creates and drops
 * databases, and probes whether the attachment still answers. Objects holding handles of the
 * attachment register on construction and unregister on destruction. Before a detach or drop, the
 * connection calls ReleaseHandles on each of them under one mutex, so they let their handles go
 * while the attachment still exists.
 */
#include "target/connection.h"

#include <algorithm>
#include <array>

#include "target/target_error.h"

namespace zv::fb {
namespace {

// The attach (and create) parameter block of a login.
std::vector<unsigned char> ParameterBlock(const Credentials& credentials, bool create) {
  Status status;
  Firebird::IXpbBuilder* dpb = Util()->getXpbBuilder(status.get(), Firebird::IXpbBuilder::DPB, nullptr, 0);
  status.Check();
  dpb->insertString(status.get(), isc_dpb_user_name, credentials.user.c_str());
  dpb->insertString(status.get(), isc_dpb_password, credentials.password.c_str());
  dpb->insertString(status.get(), isc_dpb_lc_ctype, kConnectionCharset);
  dpb->insertInt(status.get(), isc_dpb_sql_dialect, static_cast<int>(kDialect));
  // Only a new database takes WIN1250 as its own character set; an attach sets it for the
  // connection alone.
  if (create) dpb->insertString(status.get(), isc_dpb_set_db_charset, kConnectionCharset);
  const unsigned char* buffer = dpb->getBuffer(status.get());
  const unsigned length = dpb->getBufferLength(status.get());
  std::vector<unsigned char> out;
  // The buffer belongs to the builder, so it is copied out before dispose, and only when no
  // builder call failed.
  if (!status.Failed()) out.assign(buffer, buffer + length);
  // Disposed before Check can raise, so a failed build does not keep the builder.
  dpb->dispose();
  status.Check();
  return out;
}

}  // namespace

ConnectionDependent::ConnectionDependent(Connection& connection) : connection_(connection) {
  connection_.Register(this);
}

ConnectionDependent::~ConnectionDependent() { connection_.Unregister(this); }

Connection::~Connection() { Close(); }

void Connection::Register(ConnectionDependent* d) {
  std::lock_guard lock(dependents_mutex_);
  dependents_.push_back(d);
}

void Connection::Unregister(ConnectionDependent* d) noexcept {
  std::lock_guard lock(dependents_mutex_);
  dependents_.erase(std::remove(dependents_.begin(), dependents_.end(), d), dependents_.end());
}

void Connection::Attach(const std::string& database, const Credentials& credentials) {
  // An open attachment stays even when the database or credentials differ.
  if (attachment_) return;
  const auto dpb = ParameterBlock(credentials, false);
  Status status;
  Ref<Firebird::IProvider> provider(Master()->getDispatcher());
  Firebird::IAttachment* attachment =
      provider->attachDatabase(status.get(), database.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
  status.Check();
  // Kept only once Check has passed, so a failed attach leaves the connection closed.
  attachment_ = attachment;
}

void Connection::CreateDatabase(const std::string& database, const Credentials& credentials) {
  const auto dpb = ParameterBlock(credentials, true);
  Status status;
  Ref<Firebird::IProvider> provider(Master()->getDispatcher());
  Firebird::IAttachment* attachment =
      provider->createDatabase(status.get(), database.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
  status.Check();
  attachment->detach(status.get());
  if (status.Failed()) attachment->release();
}

void Connection::Close() noexcept {
  if (!attachment_) return;
  {
    std::lock_guard lock(dependents_mutex_);
    // The mutex is not recursive, so a ReleaseHandles that unregisters its dependent would block
    // here.
    for (ConnectionDependent* d : dependents_) d->ReleaseHandles();
  }
  Status status;
  attachment_->detach(status.get());
  // detach releases the attachment on success; a dead one is released here.
  if (status.Failed()) attachment_->release();
  attachment_ = nullptr;
}

void Connection::DropDatabase() {
  Firebird::IAttachment* attachment = Handle();
  {
    std::lock_guard lock(dependents_mutex_);
    for (ConnectionDependent* d : dependents_) d->ReleaseHandles();
  }
  Status status;
  attachment->dropDatabase(status.get());
  status.Check();
  // A failed drop raises in Check and keeps the attachment, whose dependents have already let
  // their handles go; after a drop there is nothing to detach.
  attachment_ = nullptr;
}

bool Connection::CheckAlive() {
  if (!attachment_) return false;
  static constexpr std::array<unsigned char, 1> kItems = {isc_info_ods_version};
  std::array<unsigned char, 32> answer{};
  Status status;
  attachment_->getInfo(status.get(), static_cast<unsigned>(kItems.size()), kItems.data(),
                       static_cast<unsigned>(answer.size()), answer.data());
  if (!status.Failed() && answer[0] == isc_info_ods_version) return true;
  // Closing a connection that failed the probe also releases its dependents' handles, and a later
  // Attach may open it again.
  Close();
  return false;
}

Firebird::IAttachment* Connection::Handle() const {
  if (!attachment_) RaiseNotConnected();
  return attachment_;
}

}  // namespace zv::fb
