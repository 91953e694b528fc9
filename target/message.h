#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "target/fb_api.h"
#include "target/value.h"

namespace zv::fb {

// Where the blobs of a message are read from and written to.
struct BlobContext {
  Firebird::IAttachment* attachment = nullptr;
  Firebird::ITransaction* transaction = nullptr;
};

// A message buffer laid out by the statement's metadata: input parameters or
// one output row. Values are converted to and from the SQL types here; texts
// are UTF-8 outside and the connection's code page (WIN1250) inside.
class Message {
 public:
  // Where and how one value sits in the buffer.
  struct Layout {
    unsigned type;  // without the nullable bit
    int sub_type;
    unsigned length;
    int scale;
    unsigned charset;
    unsigned offset;
    unsigned null_offset;

    bool TextBlob() const noexcept { return type == SQL_BLOB && sub_type == 1; }
  };

  Message() = default;
  explicit Message(Ref<Firebird::IMessageMetadata> metadata);

  Firebird::IMessageMetadata* Metadata() const noexcept { return metadata_.get(); }
  unsigned char* Data() noexcept { return data_.data(); }
  unsigned Count() const noexcept { return static_cast<unsigned>(fields_.size()); }
  const Layout& Field(unsigned index) const { return fields_.at(index); }
  // The field's name or alias, as the server reports it.
  std::string Name(unsigned index) const;

  // `name` only names the value in error messages.
  void Set(unsigned index, const Value& value, const BlobContext& blobs, std::string_view name);
  Value Get(unsigned index, const BlobContext& blobs) const;

 private:
  Ref<Firebird::IMessageMetadata> metadata_;
  std::vector<Layout> fields_;
  std::vector<unsigned char> data_;
};

// A UTF-8 text as the bytes it takes in a field of this character set.
std::string DatabaseText(const std::string& utf8, unsigned charset);

// Timestamps as the server stores them <-> the program's day counts.
ISC_TIMESTAMP ToTimestamp(TDateTime t);
TDateTime FromTimestamp(ISC_TIMESTAMP ts);

}  // namespace zv::fb
