#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One client socket speaking the packet layer of the protocol: whole request
// messages in, reply messages out, split into packets of the negotiated size.
namespace zv::standin {

enum class PacketType : std::uint8_t {
  kSqlBatch = 0x01,
  kRpc = 0x03,
  kReply = 0x04,
  kAttention = 0x06,
  kTransactionManager = 0x0E,
  kLogin7 = 0x10,
  kPreLogin = 0x12,
};

struct Message {
  PacketType type = PacketType::kSqlBatch;
  std::vector<std::uint8_t> payload;
};

// The client closed the connection or the socket failed; the session ends quietly.
class ConnectionClosed : public std::exception {
 public:
  const char* what() const noexcept override { return "connection closed"; }
};

class TdsConnection {
 public:
  static constexpr std::size_t kHeaderSize = 8;
  static constexpr std::size_t kDefaultPacketSize = 4096;

  explicit TdsConnection(int fd) : fd_(fd) {}
  TdsConnection(const TdsConnection&) = delete;
  TdsConnection& operator=(const TdsConnection&) = delete;

  // Reads one whole request message (every packet up to the end-of-message flag).
  // Throws ConnectionClosed when the peer is gone.
  Message Read();

  void SetPacketSize(std::size_t size) { packet_size_ = size; }
  std::size_t PacketSize() const { return packet_size_; }

  // The reply being built. Producers append token bytes; Flush sends the full
  // packets gathered so far, End sends the rest as the last packet of the reply.
  std::string& Reply() { return reply_; }
  void FlushIfLarge() {
    if (reply_.size() >= kFlushThreshold) Flush();
  }
  void EndReply();
  // True when the client asked to cancel the running request (an attention
  // message arrived while the reply was streaming, or right after it).
  bool CancelRequested() const { return cancel_requested_; }
  void ClearCancel() { cancel_requested_ = false; }

 private:
  static constexpr std::size_t kFlushThreshold = 64 * 1024;
  static constexpr std::size_t kMaxMessage = 256 * 1024 * 1024;

  void Flush();
  void SendPackets(std::size_t bytes, bool last);
  void SendAll(const char* data, std::size_t size);
  void ReadExactly(std::uint8_t* data, std::size_t size);
  void PollForAttention();

  int fd_;
  std::size_t packet_size_ = kDefaultPacketSize;
  std::uint8_t packet_id_ = 1;
  std::string reply_;
  std::string wire_;
  bool cancel_requested_ = false;
};

}  // namespace zv::standin
