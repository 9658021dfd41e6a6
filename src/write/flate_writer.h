// Flate compression (zlib format) for what the writer stores compressed:
// joined page content, object streams and the cross-reference stream.
#pragma once

#include <initializer_list>

#include "lex/bytes.h"
#include "write/bytebuf.h"

namespace vellix {

// Appends the parts, compressed as one zlib stream, to out. False when the
// compressor fails or out reaches its limit (out then failed()).
bool deflate_parts(std::initializer_list<Bytes> parts, ByteBuf& out);

}  // namespace vellix
