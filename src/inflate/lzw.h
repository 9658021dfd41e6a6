// LZWDecode: codes of 9 to 12 bits, most significant bit first, 256 clearing
// the table and 257 ending the data.
#pragma once

#include "base/bytebuf.h"
#include "inflate/decode_end.h"
#include "lex/bytes.h"

namespace vellix {

// Appends the decoded bytes to out. With early_change (the default of
// /EarlyChange 1) the code width grows one code before the table needs it.
// Data without the end code is taken as complete, as readers do; a code
// the table does not hold yet is Malformed.
[[nodiscard]] DecodeEnd lzw_decode(Bytes in, ByteBuf& out, bool early_change = true);

}  // namespace vellix
