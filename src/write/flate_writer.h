// Flate compression (zlib format) for what the writer stores compressed:
// joined page content, object streams and the cross-reference stream.
#pragma once

#include <initializer_list>

#include "base/bytebuf.h"
#include "lex/bytes.h"

namespace vellix {

// zlib's levels: Fast (1) for object streams and the cross-reference
// stream, whose short repetitive texts come out within a fraction of a
// percent of level 6 in far less time; Default (6) for page content.
enum class Effort : int { Fast = 1, Default = 6 };

// Appends the parts, compressed as one zlib stream, to out. False when the
// compressor fails or out reaches its limit (out then failed()).
bool deflate_parts(std::initializer_list<Bytes> parts, ByteBuf& out,
                   Effort effort = Effort::Default);

}  // namespace vellix
