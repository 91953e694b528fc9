/*
 * Packs Frame values into length-prefixed byte strings and unpacks them, checking every field on
 * the way in. EncodeFrame writes the 4-byte length and the 28-byte fixed header field by field in
 * host byte order, then the text. FrameReader accumulates received bytes and hands out one
 * complete frame per Next call. Bytes of a partial frame stay in its buffer until later Append
 * calls complete them.
 */
#include "platform/channel_frame.h"

#include <unicode/utf8.h>

#include <cstring>

#include "platform/text.h"

namespace zv::platform {
namespace {

// Put and Take copy raw bytes in host byte order with no alignment demands. Take advances the read
// pointer and checks no bounds, so callers must know enough bytes remain.
template <typename T>
void Put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

template <typename T>
T Take(const char*& at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  at += sizeof(T);
  return value;
}

bool IsValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT advances i past one sequence and sets c negative when that sequence is ill-formed.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// Expects size to be at least kFrameHeaderBytes, as Next guarantees. The 28 bytes read before the
// text are 4 magic, 1 kind, 1 slot, 2 length, 4 message and 8 plus 8 parameter bytes.
Frame DecodePayload(const char* at, std::size_t size) {
  Frame frame;
  if (Take<std::uint32_t>(at) != kFrameMagic) throw MalformedFrame("bad magic number");
  auto kind = Take<std::uint8_t>(at);
  auto slot = Take<std::uint8_t>(at);
  auto text_bytes = Take<std::uint16_t>(at);
  if (kind < 1 || kind > 3) throw MalformedFrame("unknown frame kind " + std::to_string(kind));
  if (slot > 2) throw MalformedFrame("unknown text slot " + std::to_string(slot));
  // A frame with 5 text bytes must have a payload of 33; any other payload is rejected, so the
  // text is read only within the payload.
  if (kFrameHeaderBytes + text_bytes != size) throw MalformedFrame("text length does not match the frame length");
  frame.kind = static_cast<FrameKind>(kind);
  frame.text_slot = static_cast<TextSlot>(slot);
  frame.message_id = Take<std::uint32_t>(at);
  frame.wparam = Take<std::int64_t>(at);
  frame.lparam = Take<std::int64_t>(at);
  frame.text.assign(at, text_bytes);
  if (frame.text_slot == TextSlot::kNone && !frame.text.empty()) throw MalformedFrame("text without a slot");
  if (frame.kind == FrameKind::kReply && frame.text_slot != TextSlot::kNone) throw MalformedFrame("reply with a text");
  if (!IsValidUtf8(frame.text)) throw MalformedFrame("text is not valid UTF-8");
  // This limit counts characters, not bytes; the byte bound kMaxFrameTextBytes allows four bytes
  // for each of those characters.
  if (text::CharCount(frame.text) > kMaxAtomChars) throw MalformedFrame("text longer than an atom");
  return frame;
}

}  // namespace

std::string EncodeFrame(const Frame& frame) {
  std::string out;
  out.reserve(kFrameLengthBytes + kFrameHeaderBytes + frame.text.size());
  // The length field counts only the payload, not its own 4 bytes: a frame with 5 text bytes
  // starts with 33.
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(kFrameHeaderBytes + frame.text.size()));
  Put<std::uint32_t>(out, kFrameMagic);
  Put<std::uint8_t>(out, static_cast<std::uint8_t>(frame.kind));
  Put<std::uint8_t>(out, static_cast<std::uint8_t>(frame.text_slot));
  Put<std::uint16_t>(out, static_cast<std::uint16_t>(frame.text.size()));
  Put<std::uint32_t>(out, frame.message_id);
  Put<std::int64_t>(out, frame.wparam);
  Put<std::int64_t>(out, frame.lparam);
  out += frame.text;
  return out;
}

void FrameReader::Append(const char* data, std::size_t size) { buffer_.append(data, size); }

std::optional<Frame> FrameReader::Next() {
  if (buffer_.size() < kFrameLengthBytes) return std::nullopt;
  const char* at = buffer_.data();
  auto payload = Take<std::uint32_t>(at);
  // The length is checked from the first 4 bytes alone, before waiting for the rest, so a huge
  // claimed length fails at once instead of growing the buffer.
  if (payload < kFrameHeaderBytes || payload > kMaxFramePayloadBytes) {
    throw MalformedFrame("frame length " + std::to_string(payload) + " out of range");
  }
  if (buffer_.size() < kFrameLengthBytes + payload) return std::nullopt;
  Frame frame = DecodePayload(at, payload);
  // The frame leaves the buffer only after it has decoded; when DecodePayload throws, its bytes
  // stay in the buffer.
  buffer_.erase(0, kFrameLengthBytes + payload);
  return frame;
}

std::string ValidUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // Each ill-formed sequence that U8_NEXT skips becomes one '?', so "a\xFFb" turns into "a?b".
    // Well-formed sequences are copied byte for byte.
    if (c < 0) {
      out += '?';
    } else {
      out.append(text.data() + start, static_cast<std::size_t>(i - start));
    }
  }
  return out;
}

}  // namespace zv::platform
