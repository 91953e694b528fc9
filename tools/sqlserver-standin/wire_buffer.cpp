/*
 * Implements the bounds-checked reader and the text conversions between UTF-8 and UTF-16LE that
 * the wire formats need. Each ByteReader read goes through Take, which raises ProtocolError
 * instead of reading past the message. The UTF-8 decoder turns malformed bytes into U+FFFD; the
 * length-prefixed writers cut text at a code-point boundary to fit their length field.
 */
#include "tools/sqlserver-standin/wire_buffer.h"

namespace zv::standin {

void ByteReader::Seek(std::size_t pos) {
  // pos equal to the size is allowed and leaves the reader at its end.
  if (pos > data_.size()) throw ProtocolError("offset beyond the end of the message");
  pos_ = pos;
}

std::span<const std::uint8_t> ByteReader::Take(std::size_t n) {
  if (n > Remaining()) throw ProtocolError("message ends too early");
  auto part = data_.subspan(pos_, n);
  pos_ += n;
  return part;
}

std::uint16_t ByteReader::U16() {
  auto b = Take(2);
  // Little-endian: bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint16_t ByteReader::U16BigEndian() {
  auto b = Take(2);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::uint32_t ByteReader::U32() {
  auto b = Take(4);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint64_t ByteReader::U64() {
  // The low half precedes the high half on the wire.
  const std::uint64_t low = U32();
  const std::uint64_t high = U32();
  return low | (high << 32);
}

// chars counts UTF-16 code units, so twice as many bytes are taken.
std::string ByteReader::Utf16(std::size_t chars) { return Utf16LeToUtf8(Take(chars * 2)); }

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Two-byte form for U+0080..U+07FF: U+0142 gives 0xC5 0x82.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::uint32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  // A continuation byte in lead position gives U+FFFD after consuming just that byte.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  std::uint32_t cp = c & (0x3F >> extra);
  for (; extra > 0; --extra) {
    // A truncated sequence returns U+FFFD without consuming the bad byte, so the next call decodes
    // it afresh.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  // An odd trailing byte is ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const std::uint32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, unit);
  }
  return out;
}

std::size_t AppendUtf16Le(std::string& out, std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t cp = NextCodePoint(utf8, i);
    // Code points above the BMP become a surrogate pair: 0x1F600 gives D83D DE00 and counts as two
    // units.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      PutU16(out, static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      PutU16(out, static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
      units += 2;
    } else {
      PutU16(out, static_cast<std::uint16_t>(cp));
      ++units;
    }
  }
  return units;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) units += NextCodePoint(utf8, i) >= 0x10000 ? 2 : 1;
  return units;
}

namespace {

// The longest prefix of s that fits in `max_units` UTF-16 code units.
std::string_view FitUtf16(std::string_view s, std::size_t max_units) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    units += NextCodePoint(s, i) >= 0x10000 ? 2 : 1;
    // Stopping at start keeps a surrogate pair whole: with one unit left, a four-byte character is
    // dropped entirely.
    if (units > max_units) return s.substr(0, start);
  }
  return s;
}

}  // namespace

void PutBVarChar(std::string& out, std::string_view utf8) {
  // Fitting first keeps the length byte equal to the number of units AppendUtf16Le writes.
  const auto fitted = FitUtf16(utf8, 255);
  PutU8(out, static_cast<std::uint8_t>(Utf16Length(fitted)));
  AppendUtf16Le(out, fitted);
}

void PutUsVarChar(std::string& out, std::string_view utf8) {
  const auto fitted = FitUtf16(utf8, 65535);
  PutU16(out, static_cast<std::uint16_t>(Utf16Length(fitted)));
  AppendUtf16Le(out, fitted);
}

}  // namespace zv::standin
