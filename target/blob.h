#pragma once

#include <string>
#include <string_view>

#include "target/fb_api.h"

// Blob contents as byte strings; the caller converts text between UTF-8 and
// the connection's code page.
namespace zv::fb {

std::string ReadBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, ISC_QUAD id);

// Creates a blob holding `bytes` and returns its id, to be stored in a parameter.
ISC_QUAD WriteBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, std::string_view bytes);

}  // namespace zv::fb
