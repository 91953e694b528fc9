/*
 * Builds the upper-cased number/year/series text that names a source document in the CRM.
 */
#include "stages/document_number.h"

#include "platform/text.h"

namespace zv {

std::string DocumentNumberKey(std::string_view number, std::string_view series, std::string_view year) {
  return text::UpperCase(text::Trim(number) + "/" + text::Trim(year) + "/" + text::Trim(series));
}

}  // namespace zv
