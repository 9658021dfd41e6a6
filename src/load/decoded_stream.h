// A stream object's data: inflated when its /Filter names /FlateDecode, as
// stored otherwise.
#pragma once

#include <cstdint>
#include <optional>

#include "base/bytebuf.h"
#include "inflate/decode_end.h"
#include "lex/span.h"
#include "load/doc.h"

namespace vellix {

// True when the text of a stream's /Filter value names /FlateDecode, alone or
// anywhere in a chain of filters: the one filter the reader decodes, applied
// as if it were the only one.
bool names_flate(const TextSpan& filter);

// The stream's data: a view into the file image for stored data, or into
// dest (appended behind what it held, NUL after it) for inflated data. A
// stream that fills its room is retried with more, up to the decoder's 1 GiB
// or the buffer's limit, whichever is less; data larger than that fails dest
// (dest.failed()), as an append past its limit does.
// Nothing for a non-stream, empty data, or data that cannot be inflated
// (dest's length is then as before). With damage given, data that ends
// inside a block gives the bytes before it too, and *damage says how the
// data ended: Complete, CutShort, or Malformed (the bytes before bad data,
// which are given either way).
[[nodiscard]] std::optional<Bytes> decoded_stream(const PdfDoc& doc, const ObjEntry& e,
                                                  ByteBuf& dest, DecodeEnd* damage = nullptr);

}  // namespace vellix
