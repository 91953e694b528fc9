/*
 * Makes malformed control-channel input from a seeded mt19937 and checks a running window against
 * it. ReadAsWindow runs the shared FrameReader over the bytes to predict which frames a window
 * acts on and whether it closes. BadFrameSource changes, cuts or replaces valid frames and draws
 * again until every frame the prediction finds passes harmless_. ExpectWindowCopesWith writes the
 * bytes on a fresh RawConnection and reads one reply per predicted send frame. It then expects the
 * peer to close when the prediction says so. The same seed gives the same sequence of bad bytes.
 */
#include "tests/support/bad_frames.h"

#include <gtest/gtest.h>

#include <cstring>

#include <fmt/format.h>

#include "tests/support/raw_connection.h"

namespace zv::test {
namespace {

using platform::Frame;
using platform::FrameKind;

constexpr int kMaxRandomBytes = 300;

// The first bytes in hex, enough to rebuild a failing case by hand.
std::string Hex(std::string_view bytes) {
  std::string out;
  // At most 96 bytes are shown as 192 hex digits, with "..." marking the rest.
  for (std::size_t i = 0; i < bytes.size() && i < 96; ++i)
    out += fmt::format("{:02x}", static_cast<unsigned char>(bytes[i]));
  if (bytes.size() > 96) out += "...";
  return out;
}

}  // namespace

WindowReading ReadAsWindow(std::string_view bytes) {
  WindowReading reading;
  platform::FrameReader reader;
  reader.Append(bytes.data(), bytes.size());
  // Frames are taken in order until the bytes run out. Next gives no frame when only part of one
  // remains, which leaves closes false: the window is expected to wait.
  for (;;) {
    std::optional<Frame> frame;
    try {
      frame = reader.Next();
    } catch (const platform::MalformedFrame&) {
      reading.closes = true;
      return reading;
    }
    if (!frame) return reading;
    // A reply frame sent to a window ends the reading just as a malformed one does, and the frames
    // after it are not read.
    if (frame->kind == FrameKind::kReply) {
      reading.closes = true;
      return reading;
    }
    reading.frames.push_back(std::move(*frame));
  }
}

std::string RandomText(std::mt19937& random) {
  static const std::vector<std::string> kPieces = {"a", "Z",    "7", " ", "'", ";", "=", "{",
                                                   "}", "\r\n", "ą", "Ł", "ż", "ń", "€", "\xF0\x9F\x98\x80"};
  const auto chars = std::uniform_int_distribution<std::size_t>(0, platform::kMaxAtomChars)(random);
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::string text;
  // Every piece counted as two characters, as "\r\n" is: the text stays within the limit.
  for (std::size_t n = 0; n + 2 <= chars; n += 2) text += kPieces[piece(random)];
  return text;
}

BadFrameSource::BadFrameSource(std::uint32_t seed, std::vector<Frame> valid, std::function<bool(const Frame&)> harmless)
    : random_(seed), valid_(std::move(valid)), harmless_(std::move(harmless)) {}

BadBytes BadFrameSource::Next() {
  // harmless_ must accept some draws, or this loop never ends.
  for (;;) {
    BadBytes bad = Draw();
    const auto frames = ReadAsWindow(bad.bytes).frames;
    bool all_harmless = true;
    for (const Frame& frame : frames) all_harmless = all_harmless && harmless_(frame);
    if (all_harmless) return bad;
  }
}

BadBytes BadFrameSource::Draw() {
  // Each of the four kinds is equally likely.
  switch (std::uniform_int_distribution<int>(0, 3)(random_)) {
    case 0: {
      std::string bytes(std::uniform_int_distribution<std::size_t>(1, kMaxRandomBytes)(random_), '\0');
      for (char& c : bytes) c = static_cast<char>(random_());
      return {"random bytes", std::move(bytes)};
    }
    case 1: return {"a changed frame", Changed(AnyValid())};
    case 2: {
      std::string bytes = AnyValid();
      // Keeps between 1 and size - 1 bytes, so at least one byte is cut. This needs an encoded
      // frame of two bytes or more.
      bytes.resize(std::uniform_int_distribution<std::size_t>(1, bytes.size() - 1)(random_));
      return {"a frame cut short", std::move(bytes)};
    }
    // The valid frame comes first, so the window must reply to it before it meets the changed
    // bytes.
    default: return {"a valid frame, then a changed one", AnyValid() + Changed(AnyValid())};
  }
}

std::string BadFrameSource::Changed(std::string bytes) {
  switch (std::uniform_int_distribution<int>(0, 2)(random_)) {
    case 0: {
      // A few bytes anywhere, the header's fields most likely among them.
      const int changes = std::uniform_int_distribution<int>(1, 3)(random_);
      for (int i = 0; i < changes; ++i) {
        // Any position, the first byte and the last included.
        const auto at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random_);
        bytes[at] = static_cast<char>(random_());
      }
      return bytes;
    }
    case 1: {
      const std::uint32_t length = random_();
      // The first four bytes get a random value in host byte order.
      std::memcpy(bytes.data(), &length, sizeof(length));
      return bytes;
    }
    default: {
      // The text's length field, which must agree with the frame's length.
      const auto text_bytes = static_cast<std::uint16_t>(random_());
      // Writes into bytes 10 and 11, which assumes an encoded frame of at least 12 bytes.
      std::memcpy(bytes.data() + 10, &text_bytes, sizeof(text_bytes));
      return bytes;
    }
  }
}

std::string BadFrameSource::AnyValid() {
  // valid_ must not be empty.
  Frame frame = valid_[std::uniform_int_distribution<std::size_t>(0, valid_.size() - 1)(random_)];
  return platform::EncodeFrame(frame);
}

void ExpectWindowCopesWith(const std::string& socket_path, const BadBytes& bad,
                           const std::function<void(const Frame&, platform::LResult)>& check_reply) {
  SCOPED_TRACE(bad.kind + ": " + Hex(bad.bytes));
  RawConnection raw(socket_path);
  raw.Write(bad.bytes);
  // The expectation comes from the same decoder the window uses, applied to the same bytes.
  const WindowReading reading = ReadAsWindow(bad.bytes);
  for (const Frame& frame : reading.frames) {
    // Frames of other kinds get no reply, so nothing is read for them.
    if (frame.kind != FrameKind::kSend) continue;
    // A reply is read as exactly one length field and one header.
    const std::string reply = raw.Read(platform::kFrameLengthBytes + platform::kFrameHeaderBytes);
    platform::FrameReader reader;
    reader.Append(reply.data(), reply.size());
    const auto answer = reader.Next();
    ASSERT_TRUE(answer.has_value()) << fmt::format("no reply to message 0x{:X}", frame.message_id);
    ASSERT_EQ(answer->kind, FrameKind::kReply);
    // The reply's wparam is the result handed to check_reply.
    check_reply(frame, answer->wparam);
  }
  if (reading.closes) {
    EXPECT_TRUE(raw.ClosedByPeer()) << "the window kept a connection that broke the format";
  }
}

}  // namespace zv::test
