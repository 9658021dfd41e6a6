// RunLengthDecode: a length byte, then that many bytes plus one as they are
// (0-127) or one byte repeated 257 minus it times (129-255); 128 ends.
#pragma once

#include "base/bytebuf.h"
#include "inflate/decode_end.h"
#include "lex/bytes.h"

namespace vellix {

// Appends the decoded bytes to out. Data that ends inside a run gives the
// run's bytes that are there, and CutShort; data without the end byte is
// taken as complete.
[[nodiscard]] DecodeEnd run_length_decode(Bytes in, ByteBuf& out);

}  // namespace vellix
