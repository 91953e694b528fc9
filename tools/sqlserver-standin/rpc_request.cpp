/*
 * Decodes an RPC request message into calls with typed parameter values. ParseRpcRequest skips the
 * ALL_HEADERS block, then reads each call's procedure name or id and option flags, and for each
 * parameter its name, status byte, type information through ReadTypeInfo and value through
 * ReadValue. ReadValue maps the wire type onto a ColumnType and yields a 64-bit integer, a double
 * or a UTF-8 string; money and decimal become doubles, and dates and times a day count as a
 * double. A NULL becomes a ParamValue holding only its type.
 */
#include "tools/sqlserver-standin/rpc_request.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "tools/sqlserver-standin/codepage.h"
#include "tools/sqlserver-standin/sql_datetime.h"
#include "tools/sqlserver-standin/sql_error.h"
#include "tools/sqlserver-standin/wire_buffer.h"

namespace zv::standin {
namespace {

namespace type {
constexpr std::uint8_t kNull = 0x1F, kImage = 0x22, kText = 0x23, kGuid = 0x24, kIntN = 0x26, kDateN = 0x28,
                       kTimeN = 0x29, kDateTime2N = 0x2A, kDateTimeOffsetN = 0x2B, kInt1 = 0x30, kBit = 0x32,
                       kInt2 = 0x34, kInt4 = 0x38, kDateTime4 = 0x3A, kFloat4 = 0x3B, kMoney = 0x3C, kDateTime = 0x3D,
                       kFloat8 = 0x3E, kNText = 0x63, kBitN = 0x68, kDecimalN = 0x6A, kNumericN = 0x6C, kFloatN = 0x6D,
                       kMoneyN = 0x6E, kDateTimeN = 0x6F, kMoney4 = 0x7A, kInt8 = 0x7F, kBigVarBinary = 0xA5,
                       kBigVarChar = 0xA7, kBigBinary = 0xAD, kBigChar = 0xAF, kNVarChar = 0xE7, kNChar = 0xEF;
}  // namespace type

// Subtracting it turns a day count from year one into one from 1900: a stored 693596 gives 1.0.
constexpr double kDaysFromYearOneTo1900 = 693595.0;

// Bytes come least significant first; a value shorter than eight bytes with its top bit set is
// sign-extended, so {0xFE, 0xFF} gives -2.
std::int64_t SignedLittleEndian(std::span<const std::uint8_t> b) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < b.size(); ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  if (!b.empty() && b.size() < 8 && (b.back() & 0x80)) v |= ~std::uint64_t{0} << (8 * b.size());
  return static_cast<std::int64_t>(v);
}

std::uint64_t UnsignedLittleEndian(std::span<const std::uint8_t> b) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < b.size(); ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  return v;
}

// Type information of one parameter, as far as decoding its value needs it.
struct TypeInfo {
  std::uint8_t code = 0;
  // A byte count for the N types, up to 0xFFFF for character and binary types, 32 bits for text,
  // ntext and image.
  std::uint32_t max_length = 0;
  std::uint8_t scale = 0;
  bool utf8 = false;  // a varchar whose collation stores UTF-8
  bool plp = false;   // (max) types, sent in chunks
};

// Reads exactly the bytes that follow each type code, so the reader ends on the value; GUID and
// binary types pass here and are refused by ReadValue.
TypeInfo ReadTypeInfo(ByteReader& r) {
  TypeInfo t;
  t.code = r.U8();
  switch (t.code) {
    // clang-format off
    case type::kNull: case type::kInt1: case type::kBit: case type::kInt2: case type::kInt4: case type::kInt8:
    case type::kFloat4: case type::kFloat8: case type::kMoney: case type::kMoney4: case type::kDateTime:
    case type::kDateTime4: case type::kDateN:
      break;
    case type::kIntN: case type::kBitN: case type::kFloatN: case type::kMoneyN: case type::kDateTimeN:
    case type::kGuid:
      t.max_length = r.U8();
      break;
    case type::kDecimalN: case type::kNumericN:
      // clang-format on
      t.max_length = r.U8();
      r.U8();  // precision
      t.scale = r.U8();
      break;
    case type::kTimeN:
    case type::kDateTime2N:
    case type::kDateTimeOffsetN: t.scale = r.U8(); break;
    case type::kBigVarChar:
    case type::kBigChar:
    case type::kNVarChar:
    case type::kNChar: {
      t.max_length = r.U16();
      t.plp = t.max_length == 0xFFFF;
      const auto collation = r.Take(5);
      // Byte 3 of the five collation bytes holds the flag tested for UTF-8 storage.
      t.utf8 = (collation[3] & 0x04) != 0;
      break;
    }
    case type::kBigVarBinary:
    case type::kBigBinary:
      t.max_length = r.U16();
      t.plp = t.max_length == 0xFFFF;
      break;
    case type::kText:
    case type::kNText: {
      t.max_length = r.U32();
      const auto collation = r.Take(5);
      t.utf8 = (collation[3] & 0x04) != 0;
      break;
    }
    case type::kImage: t.max_length = r.U32(); break;
    default: throw NotSupported("parameters of data type 0x" + std::to_string(t.code));
  }
  return t;
}

// Reads a (max) value: total length, then chunks up to a zero-length one.
std::optional<std::vector<std::uint8_t>> ReadPlp(ByteReader& r) {
  const std::uint64_t total = r.U64();
  // A total of all ones marks NULL; otherwise the total is not used, and chunks are read until a
  // zero-length one.
  if (total == ~std::uint64_t{0}) return std::nullopt;
  std::vector<std::uint8_t> out;
  for (;;) {
    const std::uint32_t chunk = r.U32();
    if (chunk == 0) return out;
    const auto part = r.Take(chunk);
    out.insert(out.end(), part.begin(), part.end());
  }
}

// Units are 10^-scale seconds: at scale 7, 36000000000 units are 3600 seconds, about 0.0417 of a
// day.
double TimeOfDay(std::span<const std::uint8_t> b, std::uint8_t scale) {
  double units = static_cast<double>(UnsignedLittleEndian(b));
  for (int i = 0; i < scale; ++i) units /= 10.0;
  return units / 86400.0;
}

double DateOnly(std::span<const std::uint8_t> b) {
  return static_cast<double>(UnsignedLittleEndian(b)) - kDaysFromYearOneTo1900;
}

// National strings are UTF-16LE; other bytes are copied as UTF-8 when the collation says so, or
// converted from code page 1250. The length is in characters: an nvarchar max_length of 200 gives
// 100; (max) or zero takes the limit, and the result is clamped to 1..limit.
ParamValue Text(const TypeInfo& t, std::span<const std::uint8_t> bytes) {
  const bool national = t.code == type::kNVarChar || t.code == type::kNChar || t.code == type::kNText;
  std::string utf8 = national ? Utf16LeToUtf8(bytes)
                     : t.utf8 ? std::string(bytes.begin(), bytes.end())
                              : cp1250::ToUtf8(bytes);
  const int limit = national ? kMaxNVarChar : kMaxVarChar;
  const int declared =
      t.plp || t.max_length == 0 ? limit : static_cast<int>(national ? t.max_length / 2 : t.max_length);
  ParamValue v{{national ? SqlType::kNVarChar : SqlType::kVarChar, std::clamp(declared, 1, limit)}, std::move(utf8)};
  return v;
}

// Only the type that a NULL string carries.
ColumnType TextType(const TypeInfo& t) { return Text(t, {}).type; }

ParamValue ReadValue(ByteReader& r, const TypeInfo& t) {
  const ColumnType kInt{SqlType::kInt, 0}, kFloat{SqlType::kFloat, 0}, kMoney{SqlType::kMoney, 0},
      kDateTime{SqlType::kDateTime, 0};
  // Width picks the type: 1 byte tinyint, 2 smallint, 4 int, any other bigint.
  auto integer_type = [](std::size_t size) {
    return ColumnType{size == 1   ? SqlType::kTinyInt
                      : size == 2 ? SqlType::kSmallInt
                      : size == 4 ? SqlType::kInt
                                  : SqlType::kBigInt,
                      0};
  };
  auto fixed_size = [&]() -> std::size_t {
    switch (t.code) {
      case type::kInt1:
      case type::kBit: return 1;
      case type::kInt2: return 2;
      case type::kInt4:
      case type::kFloat4:
      case type::kMoney4:
      case type::kDateTime4: return 4;
      default: return 8;
    }
  };
  switch (t.code) {
    // clang-format off
    case type::kNull:
      // An untyped NULL is reported as an int NULL.
      return {kInt, {}};
    case type::kInt1: case type::kBit: case type::kInt2: case type::kInt4: case type::kInt8:
    case type::kFloat4: case type::kFloat8: case type::kMoney: case type::kMoney4: case type::kDateTime:
    // clang-format on
    case type::kDateTime4:
    case type::kIntN:
    case type::kBitN:
    case type::kFloatN:
    case type::kMoneyN:
    case type::kDateTimeN: {
      const bool variable = t.code == type::kIntN || t.code == type::kBitN || t.code == type::kFloatN ||
                            t.code == type::kMoneyN || t.code == type::kDateTimeN;
      // The N types send their actual length before the value, and 0 means NULL.
      const std::size_t size = variable ? r.U8() : fixed_size();
      const bool is_int = t.code == type::kInt1 || t.code == type::kInt2 || t.code == type::kInt4 ||
                          t.code == type::kInt8 || t.code == type::kIntN;
      const bool is_bit = t.code == type::kBit || t.code == type::kBitN;
      const bool is_float = t.code == type::kFloat4 || t.code == type::kFloat8 || t.code == type::kFloatN;
      const bool is_money = t.code == type::kMoney || t.code == type::kMoney4 || t.code == type::kMoneyN;
      // For intN the type follows the declared length, so a NULL intN declared with 8 bytes still
      // reads as bigint.
      ColumnType ct = is_int     ? integer_type(variable ? t.max_length : size)
                      : is_bit   ? ColumnType{SqlType::kBit, 0}
                      : is_float ? kFloat
                      : is_money ? kMoney
                                 : kDateTime;
      if (size == 0) return {ct, {}};
      const auto b = r.Take(size);
      if (is_int)
        return {ct, t.code == type::kInt1 || (t.code == type::kIntN && size == 1) ? static_cast<std::int64_t>(b[0])
                                                                                  : SignedLittleEndian(b)};
      if (is_bit) return {ct, static_cast<std::int64_t>(b[0] != 0)};
      if (is_float) {
        if (size == 4) {
          float f;
          std::memcpy(&f, b.data(), 4);
          return {ct, static_cast<double>(f)};
        }
        double d;
        std::memcpy(&d, b.data(), 8);
        return {ct, d};
      }
      if (is_money) {
        // Eight-byte money arrives as the high 32 bits, then the low 32; the value is scaled by
        // 10,000, so 12345 means 1.2345.
        const std::int64_t scaled = size == 4
                                        ? SignedLittleEndian(b)
                                        : static_cast<std::int64_t>((UnsignedLittleEndian(b.subspan(0, 4)) << 32) |
                                                                    UnsignedLittleEndian(b.subspan(4, 4)));
        return {ct, static_cast<double>(scaled) / 10000.0};
      }
      if (size == 4) {  // smalldatetime: days and minutes
        // 2 days and 720 minutes give 2.5.
        return {ct, static_cast<double>(UnsignedLittleEndian(b.subspan(0, 2))) +
                        static_cast<double>(UnsignedLittleEndian(b.subspan(2, 2))) / 1440.0};
      }
      return {ct, JoinDateTime({static_cast<std::int32_t>(SignedLittleEndian(b.subspan(0, 4))),
                                static_cast<std::uint32_t>(UnsignedLittleEndian(b.subspan(4, 4)))})};
    }
    case type::kDecimalN:
    case type::kNumericN: {
      const std::size_t size = r.U8();
      if (size == 0) return {kFloat, {}};
      const auto b = r.Take(size);
      long double magnitude = 0;
      // Byte 0 is the sign, nonzero for positive, and the rest a little-endian magnitude: size 5,
      // scale 2 and bytes 1, 0x39, 0x30, 0, 0 give 12345, then 123.45.
      for (std::size_t i = size; i-- > 1;) magnitude = magnitude * 256 + b[i];
      for (int i = 0; i < t.scale; ++i) magnitude /= 10;
      return {kFloat, static_cast<double>(b[0] ? magnitude : -magnitude)};
    }
    case type::kDateN:
    case type::kTimeN:
    case type::kDateTime2N:
    case type::kDateTimeOffsetN: {
      const std::size_t size = r.U8();
      if (size == 0) return {kDateTime, {}};
      const auto b = r.Take(size);
      if (t.code == type::kDateN) return {kDateTime, DateOnly(b)};
      if (t.code == type::kTimeN) return {kDateTime, TimeOfDay(b, t.scale)};
      // The time comes first and its size follows from the total: an 8-byte datetime2 has 5 bytes
      // of time and then 3 of date; datetimeoffset adds 2 bytes of offset minutes at the end.
      const std::size_t time_size = size - 3 - (t.code == type::kDateTimeOffsetN ? 2 : 0);
      double days = DateOnly(b.subspan(time_size, 3)) + TimeOfDay(b.subspan(0, time_size), t.scale);
      if (t.code == type::kDateTimeOffsetN) {
        days += static_cast<double>(SignedLittleEndian(b.subspan(time_size + 3, 2))) / 1440.0;
      }
      return {kDateTime, days};
    }
    case type::kBigVarChar:
    case type::kBigChar:
    case type::kNVarChar:
    case type::kNChar: {
      if (t.plp) {
        const auto bytes = ReadPlp(r);
        if (!bytes) return {TextType(t), {}};
        return Text(t, *bytes);
      }
      const std::uint16_t size = r.U16();
      if (size == 0xFFFF) return {TextType(t), {}};
      return Text(t, r.Take(size));
    }
    case type::kText:
    case type::kNText: {
      const std::uint32_t size = r.U32();
      if (size == 0xFFFFFFFFu) return {TextType(t), {}};
      return Text(t, r.Take(size));
    }
    // GUID and binary types, which ReadTypeInfo accepts, end here.
    default: throw NotSupported("binary parameters");
  }
}

}  // namespace

std::size_t SkipAllHeaders(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  const std::uint32_t total = r.U32();
  // The total counts its own four bytes, so below 4 is invalid; the value returned is the offset
  // where the calls begin.
  if (total < 4 || total > payload.size()) throw ProtocolError("bad ALL_HEADERS length");
  return total;
}

std::vector<RpcCall> ParseRpcRequest(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  r.Seek(SkipAllHeaders(payload));
  std::vector<RpcCall> calls;
  while (!r.AtEnd()) {
    RpcCall call;
    const std::uint16_t name_length = r.U16();
    // 0xFFFF in place of a name length means a numeric procedure id follows.
    if (name_length == 0xFFFF) {
      call.id = r.U16();
    } else {
      call.name = r.Utf16(name_length);
    }
    r.U16();  // option flags
    while (!r.AtEnd()) {
      // Peeks without consuming: Position indexes payload, since the reader was built over it.
      const std::uint8_t next = payload[r.Position()];
      if (next == 0x80 || next == 0xFF || next == 0xFE) {  // separator before the next call
        r.U8();
        break;
      }
      RpcParameter p;
      p.name = r.BVarChar();
      // Bit 0 of the status byte marks an output parameter.
      p.output = (r.U8() & 0x01) != 0;
      const TypeInfo info = ReadTypeInfo(r);
      p.value = ReadValue(r, info);
      call.parameters.push_back(std::move(p));
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace zv::standin
