// The classic cross-reference table that the decrypting and the encrypting
// passes write after the objects they have written again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellix {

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
