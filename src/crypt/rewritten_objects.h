// Objects written again by a pass over their text: the header each is read
// from (decryption and the writer's encryption both read it), and the classic
// cross-reference table a decrypted whole image is given after them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lex/bytes.h"

namespace vellix {

// An "N G obj" header: the generation is at most 65535, and the body starts
// just past "obj".
struct ObjectHeader {
    std::int64_t num = 0;
    std::int64_t gen = 0;
    std::int64_t body = 0;
};

// The header whose first digit is at hdr, or nothing.
[[nodiscard]] std::optional<ObjectHeader> read_object_header(Bytes b, std::int64_t hdr);

// Where one written object starts.
struct WrittenObject {
    std::int64_t num = 0;
    std::int64_t gen = 0;
    std::int64_t offset = 0;
};

// One past the largest object number written, at least least.
std::int64_t table_size(const std::vector<WrittenObject>& objects, std::int64_t least);

// "xref", the subsection "0 size" and one row per number below size: the
// last object written with that number, or a free row.
std::string xref_table_text(const std::vector<WrittenObject>& objects, std::int64_t size);

}  // namespace vellix
