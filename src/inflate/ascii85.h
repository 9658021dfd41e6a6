// ASCII85Decode: groups of five characters '!'..'u' for four bytes, 'z' for
// four zeros, "~>" at the end.
#pragma once

#include "base/bytebuf.h"
#include "inflate/decode_end.h"
#include "lex/bytes.h"

namespace vellix {

// Appends the decoded bytes to out. White-space is ignored anywhere, a
// leading "<~" is stepped over, a last group of two to four characters
// gives one to three bytes, and data without "~>" is taken as complete.
[[nodiscard]] DecodeEnd ascii85_decode(Bytes in, ByteBuf& out);

}  // namespace vellix
