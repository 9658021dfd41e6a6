// How a content stream is encoded: not at all, with the one filter we decode
// (FlateDecode without parameters), or with something we pass on as stored.
#pragma once

#include <optional>
#include <string>

#include "lex/span.h"
#include "load/doc.h"
#include "write/obj_cache.h"

namespace vellix {

enum class StreamCoding : int { Plain, Flate, Other };

struct StreamFilter {
    StreamCoding coding = StreamCoding::Plain;
    // The /Filter and /DecodeParms values, references resolved to direct
    // values; decode_parms is empty when the stream has none.
    std::string filter;
    std::string decode_parms;
};

// Nothing when the dictionary is unreadable or its filter values cannot be
// written without references (too deep, too long).
std::optional<StreamFilter> stream_filter(ObjCache& cache, const ObjEntry& e);

// The value text with every reference replaced by the referenced object's
// direct value ("null" for streams and missing objects), nested references
// too; nothing past a few levels or a few kilobytes.
std::optional<std::string> resolve_direct(const PdfDoc& doc, const TextSpan& value);

}  // namespace vellix
