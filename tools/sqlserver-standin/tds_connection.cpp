/*
 * Reassembles request messages from the socket and sends replies cut into packets of the
 * negotiated size. Producers append token bytes to the shared reply_ buffer; FlushIfLarge sends
 * the complete packets gathered so far but holds back a tail, so that EndReply's final packet is
 * the one carrying the end-of-message flag. After each flush, a zero-timeout poll checks whether
 * the client sent an attention, and if so sets the cancel flag. A failing socket raises
 * ConnectionClosed and malformed framing raises ProtocolError. packet_id_ counts up over every
 * packet sent and wraps past 255.
 */
#include "tools/sqlserver-standin/tds_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "tools/sqlserver-standin/wire_buffer.h"

namespace zv::standin {

// recv may return fewer bytes than asked, hence the loop; a zero return (peer closed) or any error
// other than EINTR ends the session.
void TdsConnection::ReadExactly(std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = recv(fd_, data, size, 0);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      throw ConnectionClosed();
    }
  }
}

Message TdsConnection::Read() {
  Message message;
  bool first = true;
  // Header layout: byte 0 is the type, bit 0x01 of byte 1 marks the last packet, and bytes 2-3
  // hold the whole packet length, big-endian, header included. Example: 0x01 0x00 gives 256, so
  // 248 payload bytes follow.
  for (;;) {
    std::uint8_t header[kHeaderSize];
    ReadExactly(header, kHeaderSize);
    const auto type = static_cast<PacketType>(header[0]);
    const std::size_t length = (static_cast<std::size_t>(header[2]) << 8) | header[3];
    if (length < kHeaderSize) throw ProtocolError("packet length below the header size");
    if (first) {
      message.type = type;
      first = false;
    } else if (type != message.type) {
      throw ProtocolError("packet type changes inside a message");
    }
    const std::size_t body = length - kHeaderSize;
    // The cap is checked before resizing, so a message whose packets add up to more than 256 MiB
    // is refused before it is allocated.
    if (message.payload.size() + body > kMaxMessage) throw ProtocolError("request message too large");
    const std::size_t old = message.payload.size();
    message.payload.resize(old + body);
    ReadExactly(message.payload.data() + old, body);
    if (header[1] & 0x01) return message;
  }
}

void TdsConnection::SendAll(const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and that error
    // then becomes ConnectionClosed.
    const ssize_t n = send(fd_, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      throw ConnectionClosed();
    }
  }
}

// Wraps the first `bytes` of the reply into packets and sends them.
void TdsConnection::SendPackets(std::size_t bytes, bool last) {
  // packet_size_ must exceed kHeaderSize; a zero chunk would divide by zero in Flush.
  const std::size_t chunk = packet_size_ - kHeaderSize;
  wire_.clear();
  std::size_t pos = 0;
  // do-while: a call with zero bytes still sends one header-only packet, so an empty reply still
  // ends with the flag.
  do {
    const std::size_t n = std::min(chunk, bytes - pos);
    const bool eom = last && pos + n == bytes;
    const std::size_t length = n + kHeaderSize;
    wire_.push_back(static_cast<char>(PacketType::kReply));
    wire_.push_back(static_cast<char>(eom ? 0x01 : 0x00));
    wire_.push_back(static_cast<char>(length >> 8));
    wire_.push_back(static_cast<char>(length & 0xFF));
    wire_.append({'\0', '\0'});  // server process id: unused by clients
    wire_.push_back(static_cast<char>(packet_id_++));
    wire_.push_back('\0');
    wire_.append(reply_, pos, n);
    pos += n;
  } while (pos < bytes);
  SendAll(wire_.data(), wire_.size());
}

void TdsConnection::Flush() {
  const std::size_t chunk = packet_size_ - kHeaderSize;
  // Example: with packet size 4096 the chunk is 4088; 10000 buffered bytes give whole 8176, sent
  // as two packets, and 1824 bytes stay buffered; exactly 8176 buffered sends only 4088.
  const std::size_t whole = reply_.size() / chunk * chunk;
  if (whole == 0) return;
  // Keep at least one byte back so the final packet always carries the end flag.
  const std::size_t send_now = whole == reply_.size() ? whole - chunk : whole;
  if (send_now > 0) {
    SendPackets(send_now, false);
    reply_.erase(0, send_now);
  }
  PollForAttention();
}

void TdsConnection::EndReply() {
  SendPackets(reply_.size(), true);
  reply_.clear();
}

// An attention is the only message a client may send while a reply streams.
void TdsConnection::PollForAttention() {
  if (cancel_requested_) return;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  if (p.revents & (POLLERR | POLLNVAL)) throw ConnectionClosed();
  // Read blocks until the whole pending message has arrived; anything other than an attention
  // breaks the protocol.
  const Message m = Read();
  if (m.type != PacketType::kAttention) throw ProtocolError("request received while a reply was streaming");
  cancel_requested_ = true;
}

}  // namespace zv::standin
