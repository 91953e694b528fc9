#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// Little helpers for the byte layouts of the wire protocol: a bounds-checked
// reader over a received message and appenders for the reply.
namespace zv::standin {

// The peer sent something that is not valid protocol; the session ends.
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  void Seek(std::size_t pos);
  void Skip(std::size_t n) { Take(n); }

  std::uint8_t U8() { return Take(1)[0]; }
  std::uint16_t U16();  // little-endian
  std::uint16_t U16BigEndian();
  std::uint32_t U32();
  std::uint64_t U64();
  std::span<const std::uint8_t> Take(std::size_t n);
  // UTF-16LE text of `chars` code units, returned as UTF-8.
  std::string Utf16(std::size_t chars);
  // Length-prefixed UTF-16 texts: one length byte / two length bytes (in characters).
  std::string BVarChar() { return Utf16(U8()); }
  std::string UsVarChar() { return Utf16(U16()); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Decodes one code point of UTF-8 at s[i] and advances i; malformed bytes give U+FFFD.
std::uint32_t NextCodePoint(std::string_view s, std::size_t& i);
void AppendUtf8(std::string& out, std::uint32_t code_point);

std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes);
// Appends s as UTF-16LE; returns the number of code units written.
std::size_t AppendUtf16Le(std::string& out, std::string_view utf8);
std::size_t Utf16Length(std::string_view utf8);

inline void PutU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }
inline void PutU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
inline void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Overwrites two little-endian bytes at pos (a length filled in afterwards).
inline void PatchU16(std::string& out, std::size_t pos, std::uint16_t v) {
  out[pos] = static_cast<char>(v & 0xFF);
  out[pos + 1] = static_cast<char>(v >> 8);
}
// One length byte (characters) and the UTF-16 text; longer texts are cut.
void PutBVarChar(std::string& out, std::string_view utf8);
// Two length bytes (characters) and the UTF-16 text.
void PutUsVarChar(std::string& out, std::string_view utf8);

}  // namespace zv::standin
