/*
 * Prepares two layouts of one statement's input parameters and picks one on each Fill. The
 * prepared metadata is always kept; when it has text blobs, a second message retypes them as
 * VARCHARs of kInlineTextLimit bytes. Fill then sets every value into whichever message the call's
 * texts fit, and Metadata and Data report that choice.
 */
#include "target/input_message.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/error.h"

namespace zv::fb {
namespace {

std::vector<unsigned> TextBlobPositions(const Message& message) {
  std::vector<unsigned> positions;
  for (unsigned i = 0; i < message.Count(); ++i) {
    if (message.Field(i).TextBlob()) positions.push_back(i);
  }
  return positions;
}

Ref<Firebird::IMessageMetadata> WithTextBlobsAsVarchar(const Message& message, const std::vector<unsigned>& positions) {
  Status s;
  Ref<Firebird::IMetadataBuilder> builder(message.Metadata()->getBuilder(s.get()));
  s.Check();
  for (unsigned i : positions) {
    // Adding 1 sets the nullable bit that Describe strips, so the VARCHAR still accepts nulls.
    builder->setType(s.get(), i, SQL_VARYING + 1);
    builder->setSubType(s.get(), i, 0);
    builder->setLength(s.get(), i, InputMessage::kInlineTextLimit);
    builder->setCharSet(s.get(), i, message.Field(i).charset);
    s.Check();
  }
  Ref<Firebird::IMessageMetadata> metadata(builder->getMetadata(s.get()));
  s.Check();
  return metadata;
}

}  // namespace

InputMessage::InputMessage(Ref<Firebird::IMessageMetadata> metadata) : as_prepared_(std::move(metadata)) {
  text_blobs_ = TextBlobPositions(as_prepared_);
  // With no text blobs inline_ stays empty and Filled always returns as_prepared_.
  if (!text_blobs_.empty()) inline_ = Message(WithTextBlobsAsVarchar(as_prepared_, text_blobs_));
}

bool InputMessage::FitsInline(const std::vector<Input>& inputs) const {
  return std::all_of(text_blobs_.begin(), text_blobs_.end(), [&](unsigned i) {
    const Value& v = *inputs[i].value;
    // A null needs no bytes, so it never forces real blobs.
    if (v.IsNull()) return true;
    const std::string utf8 = v.AsString();
    // No character takes more bytes in the database than in UTF-8.
    return utf8.size() <= kInlineTextLimit ||
           DatabaseText(utf8, as_prepared_.Field(i).charset).size() <= kInlineTextLimit;
  });
}

void InputMessage::Fill(const std::vector<Input>& inputs, const BlobContext& blobs) {
  if (inputs.size() != Count())
    throw Error(fmt::format("Polecenie SQL ma {} parametrów, podano {}", Count(), inputs.size()));
  // The choice covers the whole call: one oversized text sends every text blob of the call as a
  // real blob.
  text_blobs_inline_ = !text_blobs_.empty() && FitsInline(inputs);
  Message& message = Filled();
  for (unsigned i = 0; i < Count(); ++i) message.Set(i, *inputs[i].value, blobs, inputs[i].name);
}

}  // namespace zv::fb
