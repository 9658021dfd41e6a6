// Encryption after writing: the finished plain output is written again with
// every string and stream encrypted under the input's key and its new object
// number, the input's encryption dictionary as one more object, and a trailer
// naming it with the input's /ID.
#pragma once

#include "base/bytebuf.h"
#include "crypt/doc_security.h"

namespace vellix {

// Replaces out (a complete output image with a classic cross-reference
// table) by its encrypted form, bounded by out's limit. False with the message
// set when it cannot be built.
[[nodiscard]] bool encrypt_output(const DocSecurity& security, ByteBuf& out);

}  // namespace vellix
