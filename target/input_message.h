#pragma once

#include <string_view>
#include <vector>

#include "target/message.h"

namespace zv::fb {

// The input parameters of one prepared statement as a call sends them.
//
// A text blob written as a blob of its own costs round trips before every call,
// even for an empty text. Described as a VARCHAR in the call's message instead,
// it travels inside the call and the server turns it into the blob. That form
// holds at most kInlineTextLimit bytes: beyond it the length prefix overflows
// and the server stores an empty blob without an error. A call with a longer
// text therefore sends all its text blobs as real blobs, never a cut text.
class InputMessage {
 public:
  // The value of one parameter and the name it goes by in error messages.
  struct Input {
    const Value* value;
    std::string_view name;
  };

  // Bytes (in the parameter's character set) a text blob may take inline.
  static constexpr unsigned kInlineTextLimit = 32765;

  InputMessage() = default;
  explicit InputMessage(Ref<Firebird::IMessageMetadata> metadata);

  unsigned Count() const noexcept { return as_prepared_.Count(); }

  // Lays out one call's values in the form the call is to be sent in.
  void Fill(const std::vector<Input>& inputs, const BlobContext& blobs);
  // The form the last Fill chose.
  Firebird::IMessageMetadata* Metadata() const noexcept { return Filled().Metadata(); }
  unsigned char* Data() noexcept { return Filled().Data(); }
  // True when the last Fill sent the text blobs inside the message.
  bool TextBlobsInline() const noexcept { return text_blobs_inline_; }

 private:
  bool FitsInline(const std::vector<Input>& inputs) const;
  Message& Filled() noexcept { return text_blobs_inline_ ? inline_ : as_prepared_; }
  const Message& Filled() const noexcept { return text_blobs_inline_ ? inline_ : as_prepared_; }

  Message as_prepared_;
  // Text blobs described as VARCHAR; empty when the statement has none.
  Message inline_;
  std::vector<unsigned> text_blobs_;
  bool text_blobs_inline_ = false;
};

}  // namespace zv::fb
