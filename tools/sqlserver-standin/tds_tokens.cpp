/*
 * Serialises reply tokens into a caller-owned buffer, appending little-endian fields with the
 * wire_buffer helpers. Tokens with a two-byte length are written by BeginSized, which reserves the
 * length, and EndSized, which patches it once the body is known. Column types map to the nullable
 * type bytes, with a one-byte value length, or to the big text types with a two-byte byte length
 * and the fixed collation. Value writers follow the same layouts as PutTypeInfo, and the integer
 * and money writers throw SqlError 8115 on overflow.
 */
#include "tools/sqlserver-standin/tds_tokens.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "tools/sqlserver-standin/codepage.h"
#include "tools/sqlserver-standin/sql_datetime.h"
#include "tools/sqlserver-standin/sql_error.h"
#include "tools/sqlserver-standin/wire_buffer.h"

namespace zv::standin::tds {
namespace {

// Type bytes of the nullable fixed-length and the variable-length types.
constexpr std::uint8_t kIntN = 0x26;
constexpr std::uint8_t kBitN = 0x68;
constexpr std::uint8_t kFloatN = 0x6D;
constexpr std::uint8_t kMoneyN = 0x6E;
constexpr std::uint8_t kDateTimeN = 0x6F;
constexpr std::uint8_t kBigVarChar = 0xA7;
constexpr std::uint8_t kBigChar = 0xAF;
constexpr std::uint8_t kNVarChar = 0xE7;
constexpr std::uint8_t kNChar = 0xEF;

// Size of the value of a fixed-length type.
std::uint8_t FixedSize(SqlType t) {
  switch (t) {
    case SqlType::kBit:
    case SqlType::kTinyInt: return 1;
    case SqlType::kSmallInt: return 2;
    case SqlType::kInt:
    case SqlType::kReal: return 4;
    default: return 8;
  }
}

// Maximum size in bytes of a text type's values.
std::uint16_t TextBytes(ColumnType t) {
  // National types store two bytes per character; e.g. nvarchar(10) gives 20.
  return static_cast<std::uint16_t>(IsNational(t.type) ? t.length * 2 : t.length);
}

void PutCollation(std::string& out) { out.append(reinterpret_cast<const char*>(kCollation), sizeof kCollation); }

// Begins a token with a two-byte length; returns where the length goes.
std::size_t BeginSized(std::string& out, std::uint8_t token) {
  PutU8(out, token);
  const std::size_t at = out.size();
  PutU16(out, 0);
  return at;
}

// The length counts only the bytes after the two length bytes: a body of 12 bytes written after
// position at stores 12.
void EndSized(std::string& out, std::size_t at) { PatchU16(out, at, static_cast<std::uint16_t>(out.size() - at - 2)); }

}  // namespace

void PutEnvChange(std::string& out, std::uint8_t type, std::string_view new_value, std::string_view old_value) {
  const auto at = BeginSized(out, token::kEnvChange);
  PutU8(out, type);
  // Each value is one length byte in characters followed by UTF-16LE text, longer text being cut
  // at 255 code units.
  PutBVarChar(out, new_value);
  PutBVarChar(out, old_value);
  EndSized(out, at);
}

void PutCollationChange(std::string& out) {
  const auto at = BeginSized(out, token::kEnvChange);
  PutU8(out, envchange::kCollation);
  // New value: a length of 5 followed by the collation bytes; the trailing 0 is an empty old
  // value.
  PutU8(out, sizeof kCollation);
  PutCollation(out);
  PutU8(out, 0);
  EndSized(out, at);
}

void PutTransactionChange(std::string& out, std::uint8_t type, std::uint64_t descriptor) {
  const auto at = BeginSized(out, token::kEnvChange);
  PutU8(out, type);
  // A begin carries the descriptor as the new value and an empty old value; commit and rollback
  // carry it the other way round.
  if (type == envchange::kBeginTransaction) {
    PutU8(out, 8);
    PutU64(out, descriptor);
    PutU8(out, 0);
  } else {
    PutU8(out, 0);
    PutU8(out, 8);
    PutU64(out, descriptor);
  }
  EndSized(out, at);
}

void PutLoginAck(std::string& out, std::string_view program, std::uint32_t tds_version, std::uint32_t product_version) {
  const auto at = BeginSized(out, token::kLoginAck);
  PutU8(out, 1);  // interface: T-SQL
  // Both versions go out most significant byte first.
  for (int shift = 24; shift >= 0; shift -= 8) PutU8(out, static_cast<std::uint8_t>(tds_version >> shift));
  PutBVarChar(out, program);
  for (int shift = 24; shift >= 0; shift -= 8) PutU8(out, static_cast<std::uint8_t>(product_version >> shift));
  EndSized(out, at);
}

void PutDone(std::string& out, std::uint8_t token, std::uint16_t status, std::uint16_t command, std::uint64_t rows) {
  PutU8(out, token);
  PutU16(out, status);
  PutU16(out, command);
  PutU64(out, rows);
}

// number and line are written as unsigned 32-bit, while state and severity are narrowed to one
// byte each.
void PutMessage(std::string& out, std::uint8_t token, int number, int state, int severity, std::string_view text,
                std::string_view server, std::string_view procedure, int line) {
  const auto at = BeginSized(out, token);
  PutU32(out, static_cast<std::uint32_t>(number));
  PutU8(out, static_cast<std::uint8_t>(state));
  PutU8(out, static_cast<std::uint8_t>(severity));
  PutUsVarChar(out, text);
  PutBVarChar(out, server);
  PutBVarChar(out, procedure);
  PutU32(out, static_cast<std::uint32_t>(line));
  EndSized(out, at);
}

void PutTypeInfo(std::string& out, ColumnType type) {
  // Integer, float, money and datetime types all use their nullable variants, so PutNull's single
  // zero byte can stand for NULL in any non-text column.
  switch (type.type) {
    case SqlType::kBit:
      PutU8(out, kBitN);
      PutU8(out, 1);
      return;
    case SqlType::kTinyInt:
    case SqlType::kSmallInt:
    case SqlType::kInt:
    case SqlType::kBigInt:
      PutU8(out, kIntN);
      PutU8(out, FixedSize(type.type));
      return;
    case SqlType::kReal:
    case SqlType::kFloat:
      PutU8(out, kFloatN);
      PutU8(out, FixedSize(type.type));
      return;
    case SqlType::kMoney:
      PutU8(out, kMoneyN);
      PutU8(out, 8);
      return;
    case SqlType::kDateTime:
      PutU8(out, kDateTimeN);
      PutU8(out, 8);
      return;
    case SqlType::kChar:
    case SqlType::kVarChar:
    case SqlType::kNChar:
    case SqlType::kNVarChar: {
      const std::uint8_t code = type.type == SqlType::kChar      ? kBigChar
                                : type.type == SqlType::kVarChar ? kBigVarChar
                                : type.type == SqlType::kNChar   ? kNChar
                                                                 : kNVarChar;
      PutU8(out, code);
      PutU16(out, TextBytes(type));
      PutCollation(out);
      return;
    }
  }
}

void PutColMetadata(std::string& out, const std::vector<ResultColumn>& columns) {
  PutU8(out, token::kColMetadata);
  // The column count is narrowed to 16 bits.
  PutU16(out, static_cast<std::uint16_t>(columns.size()));
  for (const auto& c : columns) {
    PutU32(out, 0);       // user type
    PutU16(out, 0x0001);  // nullable, read-only
    PutTypeInfo(out, c.type);
    PutBVarChar(out, c.name);
  }
}

void PutReturnStatus(std::string& out, std::int32_t status) {
  PutU8(out, token::kReturnStatus);
  PutU32(out, static_cast<std::uint32_t>(status));
}

void PutReturnValueInt(std::string& out, std::uint16_t ordinal, std::string_view name, std::int32_t value) {
  PutU8(out, token::kReturnValue);
  PutU16(out, ordinal);
  PutBVarChar(out, name);
  PutU8(out, 0x01);  // output parameter
  PutU32(out, 0);
  PutU16(out, 0x0001);
  PutTypeInfo(out, {SqlType::kInt, 0});
  // The kInt check in PutInteger can never fail here, because every int32 value is in range.
  PutInteger(out, {SqlType::kInt, 0}, value);
}

void PutNull(std::string& out, ColumnType type) {
  if (IsText(type.type)) {
    // Text types mark NULL with 0xFFFF in their two-byte length.
    PutU16(out, 0xFFFF);
  } else {
    PutU8(out, 0);
  }
}

void PutInteger(std::string& out, ColumnType type, std::int64_t value) {
  std::int64_t low = std::numeric_limits<std::int64_t>::min(), high = std::numeric_limits<std::int64_t>::max();
  switch (type.type) {
    // Any nonzero value becomes 1, so bit never overflows; bigint keeps the full int64 range, so
    // it never throws.
    case SqlType::kBit: value = value != 0; break;
    case SqlType::kTinyInt: low = 0, high = 255; break;
    case SqlType::kSmallInt: low = -32768, high = 32767; break;
    case SqlType::kInt:
      low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max();
      break;
    default: break;
  }
  // Example: 40000 as smallint is above 32767 and throws before anything is written.
  if (value < low || value > high) {
    throw SqlError(8115, "Arithmetic overflow error converting expression to data type " + TypeName(type) + ".");
  }
  const std::uint8_t size = FixedSize(type.type);
  PutU8(out, size);
  const auto bits = static_cast<std::uint64_t>(value);
  // The size byte comes first, then the low bytes, least significant first; -1 as int writes 04 FF
  // FF FF FF.
  for (int i = 0; i < size; ++i) PutU8(out, static_cast<std::uint8_t>(bits >> (8 * i)));
}

void PutFloat(std::string& out, ColumnType type, double value) {
  if (type.type == SqlType::kReal) {
    // Real is narrowed to float precision before its bits are copied.
    const auto f = static_cast<float>(value);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutU8(out, 4);
    PutU32(out, bits);
  } else {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutU8(out, 8);
    PutU64(out, bits);
  }
}

void PutMoney(std::string& out, double value) {
  // Money is a count of ten-thousandths: 12.345 becomes 123450.
  const double scaled = std::round(value * 10000.0);
  // Written negated so that NaN and infinities also fail the test and throw.
  if (!(std::fabs(scaled) < 9.2e18))
    throw SqlError(8115, "Arithmetic overflow error converting expression to data type money.");
  const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
  PutU8(out, 8);
  // Each half is itself written little-endian.
  PutU32(out, static_cast<std::uint32_t>(bits >> 32));  // the high half goes first
  PutU32(out, static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
}

void PutDateTime(std::string& out, double days) {
  const DateTimeValue v = SplitDateTime(days);
  PutU8(out, 8);
  // Days come first, then ticks, each as four little-endian bytes.
  PutU32(out, static_cast<std::uint32_t>(v.days));
  PutU32(out, v.ticks);
}

void PutText(std::string& out, ColumnType type, std::string_view utf8) {
  const std::size_t max_bytes = TextBytes(type);
  const std::size_t at = out.size();
  // Placeholder for the byte length, patched once the text and padding are written.
  PutU16(out, 0);
  std::size_t bytes;
  if (IsNational(type.type)) {
    std::string wide;
    AppendUtf16Le(wide, utf8);
    bytes = std::min(wide.size(), max_bytes);
    out.append(wide, 0, bytes);
  } else {
    // The byte count that cp1250::Append returns becomes the length.
    bytes = cp1250::Append(out, utf8, max_bytes);
  }
  // Fixed-length texts are padded with spaces, as SQL Server stores them.
  if (type.type == SqlType::kChar || type.type == SqlType::kNChar) {
    // Example: nchar(5) holding "ab" gives max 10 bytes and 4 bytes of text, so three UTF-16
    // spaces are added, making 10.
    for (; bytes < max_bytes; bytes += IsNational(type.type) ? 2 : 1) {
      PutU8(out, ' ');
      if (IsNational(type.type)) PutU8(out, 0);
    }
  }
  PatchU16(out, at, static_cast<std::uint16_t>(bytes));
}

}  // namespace zv::standin::tds
