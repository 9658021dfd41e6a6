// The cross-reference stream that indexes a compact file: one row per object
// number, of three big-endian fields whose widths (/W) fit the largest value,
// and /Index naming the runs of numbers the rows cover.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytebuf.h"

namespace vellix {

struct XrefEntry {
    enum class Kind : std::uint8_t {
        Absent,    // no row: a number the file never uses
        Free,      // type 0: where = the next free number (0 ends the list), index = generation
        InFile,    // type 1: where = offset of "N 0 obj"
        InStream,  // type 2: where = the object stream's number, index = place in it
    };
    Kind kind = Kind::Absent;
    std::uint64_t where = 0;
    std::uint64_t index = 0;
};

struct XrefLayout {
    std::array<int, 3> widths{};                                     // the /W array
    std::vector<std::pair<std::int64_t, std::int64_t>> subsections;  // /Index: first, count
};

// Field widths and runs for entries indexed by object number.
XrefLayout plan_xref(const std::vector<XrefEntry>& entries);

// Appends the cross-reference stream as object self (whose own entry, an
// InFile at the position it is appended at, must be in entries already):
// /Size is entries.size(), and trailer_entries (" /Root 1 0 R ..") are
// written into its dictionary. Then startxref and the end marker. False when
// out reached its limit.
bool append_xref_stream(const std::vector<XrefEntry>& entries, std::int64_t self,
                        std::string_view trailer_entries, ByteBuf& out);

}  // namespace vellix
