// Turning an assembled image of classic objects into a compact file: streams
// stay file objects (moved up in place, bytes unchanged), every other object
// goes into object streams, and a cross-reference stream indexes them all.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lex/bytes.h"

#include "write/output_image.h"

namespace vellix {

enum class Compacted {
    Ok,
    Gap,   // an object number without an object, or an object that is not one
    Lost,  // out reached its limit or compression failed
};

// offsets[N] for a number that no object of the file names: it has no
// object, and its row in the cross-reference stream is a free entry.
inline constexpr std::int64_t kUnusedNumber = -2;

// out holds a header and then every object "N 0 obj .. endobj", one after
// the other, at offsets[N] (offsets[0] unused, and kUnusedNumber for the
// numbers left out), and nothing else yet; slices in it lie inside streams.
// Appends the object streams, the cross-reference stream with
// trailer_entries (" /Root 1 0 R .."), startxref and the end marker.
class ObjectSealer;

struct CompactRules {
    // False keeps every object holding a string a file object: for an
    // output whose object streams are left plain while its strings are
    // encrypted.
    bool pack_strings = true;
    // Numbers (indexes) marked non-zero stay file objects whatever their
    // text: objects already encrypted as they were written.
    const std::vector<std::uint8_t>* file_objects = nullptr;
    // Encrypts each object stream's data under its number.
    const ObjectSealer* sealer = nullptr;
};

// Whether text, the whole text of object num as written, would go into an
// object stream.
bool will_pack(Bytes text, std::int64_t num, const CompactRules& rules);

Compacted compact_objects(OutputImage& out, const std::vector<std::int64_t>& offsets,
                          std::string_view trailer_entries, const CompactRules& rules = {});

}  // namespace vellix
