/*
 * Converts between program Values and the raw bytes of a Firebird message buffer. The constructor
 * reads each field's type, size, offset and null-indicator offset from the metadata once and
 * allocates a zeroed buffer in which every value is null. Set and Get then work only from those
 * layouts. Texts are converted between UTF-8 and CP1250 unless the field is OCTETS, scaled
 * integers are converted to and from doubles, and timestamps are converted between the program's
 * day count and the server's. Blob fields go through WriteBlob and ReadBlob in the given
 * BlobContext.
 */
#include "target/message.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "platform/error.h"
#include "platform/text.h"
#include "target/blob.h"

namespace zv::fb {
namespace {

// Texts in this character set pass through unconverted.
constexpr unsigned kCharsetOctets = 1;
// The blob sub type whose contents are text in the field's character set.
constexpr unsigned kBlobSubtypeText = 1;
// The day number of 30.12.1899 in the server's count (days from 17.11.1858).
constexpr int kDayZero = 15018;
// The server's time of day counts tenths of a millisecond.
constexpr int kTimeUnitsPerMs = 10;

Message::Layout Describe(Firebird::IMessageMetadata* m, unsigned i) {
  Status s;
  Message::Layout f{};
  // The low bit only marks a nullable field; clearing it lets one case label cover both forms.
  f.type = m->getType(s.get(), i) & ~1u;
  f.sub_type = m->getSubType(s.get(), i);
  f.length = m->getLength(s.get(), i);
  f.scale = m->getScale(s.get(), i);
  f.charset = m->getCharSet(s.get(), i);
  f.offset = m->getOffset(s.get(), i);
  f.null_offset = m->getNullOffset(s.get(), i);
  // One Check covers all seven getters.
  s.Check();
  return f;
}

template <class T>
T Load(const unsigned char* p) {
  // Offsets in the buffer need not be aligned for T, so values are copied bytewise instead of cast
  // in place.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void Store(unsigned char* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

std::string ToDatabaseText(const std::string& utf8, unsigned charset) {
  return charset == kCharsetOctets ? utf8 : text::Utf8ToCp1250(utf8);
}

std::string FromDatabaseText(std::string_view bytes, unsigned charset) {
  return charset == kCharsetOctets ? std::string(bytes) : text::Cp1250ToUtf8(bytes);
}

double PowerOfTen(int n) { return std::pow(10.0, n); }

std::int64_t ScaledInteger(const Value& v, int scale, std::string_view name) {
  if (scale == 0) return v.AsInt64();
  // Scale is zero or negative, so the value is multiplied by 10^-scale and rounded half away from
  // zero: 1.25 at scale -1 becomes 12.5, then 13.
  const double scaled = std::round(v.AsFloat() * PowerOfTen(-scale));
  // The bound stays below the int64 maximum of about 9.22e18, so the cast that follows cannot
  // overflow.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
    throw Error(fmt::format("Wartość parametru {} jest poza zakresem", name));
  return static_cast<std::int64_t>(scaled);
}

template <class T>
T Narrow(std::int64_t v, std::string_view name) {
  // The check runs before the cast, so SMALLINT and INTEGER fields never receive a wrapped value.
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
    throw Error(fmt::format("Wartość {} parametru {} jest poza zakresem", v, name));
  return static_cast<T>(v);
}

std::string CheckedText(const Value& v, const Message::Layout& f, std::string_view name) {
  std::string bytes = ToDatabaseText(v.AsString(), f.charset);
  if (bytes.size() > f.length) {
    // WIN1250 has one byte per character, so these are character counts.
    throw Error(fmt::format("Tekst za długi dla parametru {}: {} znaków, dozwolone {}", name, bytes.size(), f.length));
  }
  return bytes;
}

Value ScaledValue(std::int64_t raw, int scale) {
  if (scale == 0) return Value(raw);
  // The inverse of ScaledInteger: raw 1235 at scale -2 gives 12.35.
  return Value(static_cast<double>(raw) / PowerOfTen(-scale));
}

}  // namespace

ISC_TIMESTAMP ToTimestamp(TDateTime t) {
  const DateTimeParts p = DecodeDateTime(t);
  ISC_TIMESTAMP ts{};
  // EncodeDate counts days from 30.12.1899, and kDayZero shifts that to the server's count, so day
  // 0 of the program becomes day 15018 of the server.
  ts.timestamp_date = static_cast<ISC_DATE>(std::lround(EncodeDate(p.year, p.month, p.day))) + kDayZero;
  // Example: 01:02:03.004 is ((1*60+2)*60+3)*1000+4 = 3723004 ms, stored as 37230040 units.
  ts.timestamp_time =
      static_cast<ISC_TIME>(((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond) * kTimeUnitsPerMs;
  return ts;
}

TDateTime FromTimestamp(ISC_TIMESTAMP ts) {
  DateTimeParts p = DecodeDateTime(static_cast<TDateTime>(ts.timestamp_date - kDayZero));
  // Integer division drops units below a millisecond.
  const unsigned ms = ts.timestamp_time / kTimeUnitsPerMs;
  // Tracing 37230040 back gives 3723004 ms, then hour 1, minute 62 % 60 = 2, second 3723 % 60 = 3
  // and millisecond 4. The date part comes from the day number alone.
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return EncodeDateTime(p);
}

Message::Message(Ref<Firebird::IMessageMetadata> metadata) : metadata_(std::move(metadata)) {
  Status s;
  const unsigned count = metadata_->getCount(s.get());
  const unsigned length = metadata_->getMessageLength(s.get());
  s.Check();
  // The buffer is sized from the metadata's message length, and each offset read below points into
  // it.
  data_.assign(length, 0);
  for (unsigned i = 0; i < count; ++i) {
    fields_.push_back(Describe(metadata_.get(), i));
    // Every value starts out null.
    Store<short>(data_.data() + fields_.back().null_offset, -1);
  }
}

std::string Message::Name(unsigned index) const {
  Status s;
  const char* alias = metadata_->getAlias(s.get(), index);
  s.Check();
  return alias ? alias : "";
}

void Message::Set(unsigned index, const Value& value, const BlobContext& blobs, std::string_view name) {
  const Layout& f = fields_.at(index);
  unsigned char* p = data_.data() + f.offset;
  // A null only sets the indicator; the data bytes keep whatever they held.
  if (value.IsNull()) {
    Store<short>(data_.data() + f.null_offset, -1);
    return;
  }
  switch (f.type) {
    case SQL_TEXT: {
      const std::string bytes = CheckedText(value, f, name);
      // CHAR is fixed length, so a shorter text is padded with spaces up to f.length.
      std::memset(p, ' ', f.length);
      std::memcpy(p, bytes.data(), bytes.size());
      break;
    }
    case SQL_VARYING: {
      const std::string bytes = CheckedText(value, f, name);
      // A VARCHAR is a two-byte byte count followed by the bytes; CheckedText has already limited
      // the count to f.length.
      Store<ISC_USHORT>(p, static_cast<ISC_USHORT>(bytes.size()));
      std::memcpy(p + sizeof(ISC_USHORT), bytes.data(), bytes.size());
      break;
    }
    case SQL_SHORT: Store<ISC_SHORT>(p, Narrow<ISC_SHORT>(ScaledInteger(value, f.scale, name), name)); break;
    case SQL_LONG: Store<ISC_LONG>(p, Narrow<ISC_LONG>(ScaledInteger(value, f.scale, name), name)); break;
    // INT64 needs no Narrow because ScaledInteger already returns an int64 within range.
    case SQL_INT64: Store<ISC_INT64>(p, ScaledInteger(value, f.scale, name)); break;
    case SQL_FLOAT: Store<float>(p, static_cast<float>(value.AsFloat())); break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: Store<double>(p, value.AsFloat()); break;
    case SQL_TIMESTAMP: Store<ISC_TIMESTAMP>(p, ToTimestamp(value.AsDateTime())); break;
    case SQL_TYPE_DATE: Store<ISC_DATE>(p, ToTimestamp(value.AsDateTime()).timestamp_date); break;
    case SQL_TYPE_TIME: Store<ISC_TIME>(p, ToTimestamp(value.AsDateTime()).timestamp_time); break;
    // Any nonzero number counts as true.
    case SQL_BOOLEAN: Store<FB_BOOLEAN>(p, value.AsInt64() != 0 ? FB_TRUE : FB_FALSE); break;
    case SQL_BLOB: {
      // Binary blobs are written byte for byte; only text blobs are converted to the field's
      // character set.
      const std::string bytes =
          f.sub_type == kBlobSubtypeText ? ToDatabaseText(value.AsString(), f.charset) : value.AsString();
      Store<ISC_QUAD>(p, WriteBlob(blobs.attachment, blobs.transaction, bytes));
      break;
    }
    default: throw Error(fmt::format("Parametr {} ma nieobsługiwany typ SQL {}", name, f.type));
  }
  // The indicator is cleared only after a successful conversion, so a conversion that throws
  // leaves it as it was.
  Store<short>(data_.data() + f.null_offset, 0);
}

Value Message::Get(unsigned index, const BlobContext& blobs) const {
  const Layout& f = fields_.at(index);
  // Any nonzero indicator counts as null.
  if (Load<short>(data_.data() + f.null_offset) != 0) return Value();
  const unsigned char* p = data_.data() + f.offset;
  switch (f.type) {
    // The whole fixed-length field is returned, trailing space padding included.
    case SQL_TEXT: return Value(FromDatabaseText({reinterpret_cast<const char*>(p), f.length}, f.charset));
    case SQL_VARYING: {
      const auto n = Load<ISC_USHORT>(p);
      return Value(FromDatabaseText({reinterpret_cast<const char*>(p + sizeof(ISC_USHORT)), n}, f.charset));
    }
    case SQL_SHORT: return ScaledValue(Load<ISC_SHORT>(p), f.scale);
    case SQL_LONG: return ScaledValue(Load<ISC_LONG>(p), f.scale);
    case SQL_INT64: return ScaledValue(Load<ISC_INT64>(p), f.scale);
    case SQL_FLOAT: return Value(static_cast<double>(Load<float>(p)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return Value(Load<double>(p));
    case SQL_TIMESTAMP: return Value(DateTimeValue{FromTimestamp(Load<ISC_TIMESTAMP>(p))});
    // A DATE is read as midnight of that day.
    case SQL_TYPE_DATE: return Value(DateTimeValue{FromTimestamp({Load<ISC_DATE>(p), 0})});
    // A TIME is read on day 0 of the program's count, since kDayZero maps back to it.
    case SQL_TYPE_TIME: return Value(DateTimeValue{FromTimestamp({kDayZero, Load<ISC_TIME>(p)})});
    case SQL_BOOLEAN: return Value(static_cast<std::int64_t>(Load<FB_BOOLEAN>(p) ? 1 : 0));
    case SQL_BLOB: {
      // A blob id can only be read within a live transaction; without one the field is reported by
      // its name.
      if (!blobs.transaction)
        throw Error(fmt::format("Pola {} nie można odczytać: transakcja się zakończyła", Name(index)));
      const std::string bytes = ReadBlob(blobs.attachment, blobs.transaction, Load<ISC_QUAD>(p));
      return Value(f.sub_type == kBlobSubtypeText ? FromDatabaseText(bytes, f.charset) : bytes);
    }
    case SQL_NULL: return Value();
    default: throw Error(fmt::format("Pole {} ma nieobsługiwany typ SQL {}", Name(index), f.type));
  }
}

}  // namespace zv::fb
