/*
 * Reads and writes Firebird blobs in pieces of kSegment bytes inside the caller's transaction,
 * checking the status after each client call so the first failure raises.
 */
#include "target/blob.h"

#include <algorithm>
#include <array>

namespace zv::fb {
namespace {

// Segments are at most 64 KiB minus one byte.
constexpr std::size_t kSegment = 32768;

}  // namespace

std::string ReadBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, ISC_QUAD id) {
  Status status;
  Ref<Firebird::IBlob> blob(attachment->openBlob(status.get(), transaction, &id, 0, nullptr));
  status.Check();
  std::string out;
  std::array<char, kSegment> buffer;
  for (;;) {
    unsigned got = 0;
    const int result = blob->getSegment(status.get(), static_cast<unsigned>(buffer.size()), buffer.data(), &got);
    status.Check();
    out.append(buffer.data(), got);
    // Bytes that came with the last call are appended before the end test, so nothing of the final
    // segment is lost.
    if (result == Firebird::IStatus::RESULT_NO_DATA) break;
  }
  blob->close(status.get());
  status.Check();
  blob.release();  // close released it
  return out;
}

ISC_QUAD WriteBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, std::string_view bytes) {
  Status status;
  ISC_QUAD id{};
  Ref<Firebird::IBlob> blob(attachment->createBlob(status.get(), transaction, &id, 0, nullptr));
  status.Check();
  // 70000 bytes go as 32768, 32768 and 4464; an empty string writes no segment and makes an empty
  // blob.
  for (std::size_t pos = 0; pos < bytes.size(); pos += kSegment) {
    const std::size_t n = std::min(kSegment, bytes.size() - pos);
    blob->putSegment(status.get(), static_cast<unsigned>(n), bytes.data() + pos);
    status.Check();
  }
  blob->close(status.get());
  status.Check();
  blob.release();
  return id;
}

}  // namespace zv::fb
