// ASCIIHexDecode: pairs of hex digits, white-space anywhere, '>' at the end.
#pragma once

#include "base/bytebuf.h"
#include "inflate/decode_end.h"
#include "lex/bytes.h"

namespace vellix {

// Appends the decoded bytes to out. A last lone digit counts as followed by
// 0; data without the closing '>' is taken as complete, as readers do.
[[nodiscard]] DecodeEnd ascii_hex_decode(Bytes in, ByteBuf& out);

}  // namespace vellix
