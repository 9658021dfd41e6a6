// FlateDecode into a growing buffer: the decoder run with more room until the
// data fits or the buffer's limit is reached.
#pragma once

#include "base/bytebuf.h"
#include "inflate/decode_end.h"
#include "lex/bytes.h"

namespace vellix {

// Appends the inflated bytes to out. Data that ends inside a block gives the
// bytes before it and CutShort, bad data those before it and Malformed (a
// refused header: none); data that would pass out's limit or the decoder's
// 1 GiB is TooLarge, and out is left as it was.
[[nodiscard]] DecodeEnd flate_decode(Bytes in, ByteBuf& out);

}  // namespace vellix
