// Encryption after writing: the finished plain output is written again with
// every string and stream encrypted under the input's key and its new object
// number, the input's encryption dictionary as one more object, and a trailer
// naming it with the input's /ID.
#pragma once

#include "base/bytebuf.h"
#include "base/error.h"
#include "crypt/doc_security.h"

namespace vellix {

// The words for an output that outgrew its limit (or the memory it needed).
inline constexpr UserWords kOutputTooLarge{"the new file would be too large (or memory ran out)"};

// Replaces out (a complete output image with a classic cross-reference
// table) by its encrypted form, bounded by out's limit. False with the message
// set when it cannot be built.
[[nodiscard]] bool encrypt_output(const DocSecurity& security, ByteBuf& out);

}  // namespace vellix
