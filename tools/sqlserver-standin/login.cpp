/*
 * Answers a client's pre-login message and decodes its login record. PreLoginReply first walks the
 * request's option list and then builds a fixed reply. ParseLogin7 reads the fixed header, skips
 * the fields the server does not use, and turns the UTF-16 strings of the variable part into UTF-8
 * in a LoginRecord.
 */
#include "tools/sqlserver-standin/login.h"

#include <vector>

#include "tools/sqlserver-standin/wire_buffer.h"

namespace zv::standin {
namespace {

constexpr std::uint8_t kOptionVersion = 0x00;
constexpr std::uint8_t kOptionEncryption = 0x01;
constexpr std::uint8_t kOptionInstance = 0x02;
constexpr std::uint8_t kOptionThreadId = 0x03;
constexpr std::uint8_t kOptionMars = 0x04;
constexpr std::uint8_t kOptionTerminator = 0xFF;
constexpr std::uint8_t kEncryptNotSupported = 0x02;

// Pre-login offsets and lengths are written high byte first.
void PutU16BigEndian(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

// Walks the option list of a pre-login request so that a malformed one is refused.
void CheckPreLogin(std::span<const std::uint8_t> request) {
  ByteReader r(request);
  for (;;) {
    const std::uint8_t option = r.U8();
    if (option == kOptionTerminator) return;
    const std::size_t offset = r.U16BigEndian();
    const std::size_t length = r.U16BigEndian();
    // Offsets count from the start of the message, so each option's data must end inside it.
    if (offset + length > request.size()) throw ProtocolError("pre-login option beyond the message");
  }
}

// The password travels with each byte's nibbles swapped and XOR-ed with 0xA5.
std::string Deobfuscate(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> plain(bytes.begin(), bytes.end());
  for (auto& b : plain) {
    // XOR first and swap second undoes a swap followed by XOR: 0xB3 gives 0x16, which swaps to
    // 0x61.
    const std::uint8_t x = b ^ 0xA5;
    b = static_cast<std::uint8_t>((x << 4) | (x >> 4));
  }
  return Utf16LeToUtf8(plain);
}

}  // namespace

std::string PreLoginReply(std::span<const std::uint8_t> request) {
  CheckPreLogin(request);
  struct Option {
    std::uint8_t id;
    std::string data;
  };
  const Option options[] = {
      {kOptionVersion, std::string("\x10\x00\x00\x00\x00\x00", 6)},  // 16.0.0, sub-build 0
      {kOptionEncryption, std::string(1, static_cast<char>(kEncryptNotSupported))},
      {kOptionInstance, std::string(1, '\0')},
      {kOptionThreadId, std::string()},
      {kOptionMars, std::string(1, '\0')},
  };
  // Each entry is an id byte and two 16-bit fields, five bytes, and one terminator byte follows,
  // giving 26; so version data starts at 26, encryption at 32, instance at 33, the empty thread id
  // and MARS at 34, and the reply is 35 bytes.
  const std::size_t table = std::size(options) * 5 + 1;
  std::string out;
  std::string data;
  for (const auto& o : options) {
    out.push_back(static_cast<char>(o.id));
    PutU16BigEndian(out, static_cast<std::uint16_t>(table + data.size()));
    PutU16BigEndian(out, static_cast<std::uint16_t>(o.data.size()));
    data += o.data;
  }
  out.push_back(static_cast<char>(kOptionTerminator));
  return out + data;
}

LoginRecord ParseLogin7(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  LoginRecord login;
  const std::uint32_t length = r.U32();
  // length is the whole record; the field offsets below are checked against it and it against the
  // message, so every subspan stays inside the payload.
  if (length > payload.size()) throw ProtocolError("login record longer than its message");
  login.tds_version = r.U32();
  login.packet_size = r.U32();
  r.Skip(4 + 4 + 4);  // client program version, process id, connection id
  r.Skip(4);          // option flags 1-3, type flags
  r.Skip(4 + 4);      // time zone, LCID
  // Offset/length pairs (lengths in characters) of the variable part.
  auto text = [&](bool password = false) {
    // Offsets count from the start of the record, and lengths are in UTF-16 units of two bytes
    // each.
    const std::size_t offset = r.U16();
    const std::size_t chars = r.U16();
    if (offset + chars * 2 > length) throw ProtocolError("login field beyond the record");
    const auto bytes = payload.subspan(offset, chars * 2);
    return password ? Deobfuscate(bytes) : Utf16LeToUtf8(bytes);
  };
  // These calls must stay in this order, because each reads the next offset and length pair of the
  // record's fixed table.
  login.host = text();
  login.user = text();
  login.password = text(true);
  login.application = text();
  login.server = text();
  r.Skip(4);  // extension
  login.library = text();
  login.language = text();
  login.database = text();
  return login;
}

}  // namespace zv::standin
