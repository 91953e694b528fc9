#include "target/target_error.h"

#include <algorithm>
#include <array>

#include <unicode/utf8.h>

#include "platform/text.h"
#include "target/fb_api.h"

namespace zv::fb {
namespace {

// Messages of the server may quote texts of the database (exception texts,
// values), which arrive in the connection's code page; the client's own
// messages and file names are already UTF-8.
std::string MessageToUtf8(const std::string& raw) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(raw.data());
  const auto length = static_cast<int32_t>(raw.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return text::Cp1250ToUtf8(raw);
  }
  return raw;
}

std::vector<long> CodesOf(const intptr_t* vector) {
  std::vector<long> codes;
  for (const intptr_t* p = vector; p && *p != isc_arg_end;) {
    const intptr_t kind = *p++;
    if (kind == isc_arg_gds) codes.push_back(static_cast<long>(*p));
    ++p;  // every argument but the end marker carries one value
  }
  return codes;
}

}  // namespace

bool TargetDatabaseError::HasCode(long isc_code) const noexcept {
  return std::find(codes_.begin(), codes_.end(), isc_code) != codes_.end();
}

bool TargetDatabaseError::ConnectionLost() const noexcept {
  static constexpr std::array<long, 8> kLost = {isc_network_error,      isc_net_read_err, isc_net_write_err,
                                                isc_lost_db_connection, isc_conn_lost,    isc_att_shutdown,
                                                isc_shutdown,           isc_bad_db_handle};
  return std::any_of(kLost.begin(), kLost.end(), [this](long c) { return HasCode(c); });
}

void RaiseStatus(Firebird::IStatus* status) {
  std::array<char, 4096> buffer{};
  Util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()), status);
  const intptr_t* errors = status->getErrors();
  auto codes = CodesOf(errors);
  const int primary = codes.empty() ? 0 : static_cast<int>(codes.front());
  const int sql_code = static_cast<int>(isc_sqlcode(errors));
  throw TargetDatabaseError(MessageToUtf8(buffer.data()), primary, sql_code, std::move(codes));
}

void RaiseNotConnected() {
  Status status;
  const intptr_t vector[] = {isc_arg_gds, isc_bad_db_handle, isc_arg_end};
  status.get()->setErrors(vector);
  RaiseStatus(status.get());
}

}  // namespace zv::fb
