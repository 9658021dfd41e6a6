// The file's own cross-reference data: the sections reached from the last
// startxref through /Prev (classic tables, cross-reference streams and the
// /XRefStm of hybrid files), merged so that the newest section decides each
// object number, and the trailer facts of the newest sections.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "lex/span.h"
#include "load/doc.h"
#include "load/num_table.h"
#include "load/object_at.h"

namespace vellix {

struct XrefSlot {
    enum class Kind : std::uint8_t { Unknown, Free, InFile, InStream };
    Kind kind = Kind::Unknown;
    std::int64_t offset = -1;  // InFile: where the header stands
    std::int64_t stream = -1;  // InStream: the number of the object stream
    std::int64_t index = -1;   // InStream: the place in that stream
    std::int64_t gen = 0;      // InFile, Free: the generation
};

struct XrefChain {
    explicit XrefChain(std::int64_t file_len);

    // Each number's entry, in the order the numbers were first met (newest
    // section first); index maps a number to its place here, densely only
    // within reach of the file's size, so a tiny file naming object
    // 8,000,000 costs no table of that size.
    std::vector<std::pair<std::int64_t, XrefSlot>> slots;
    NumTable index;
    std::int64_t root = -1;  // the newest /Root along the chain
    // The newest section's trailer dictionary (a cross-reference stream's
    // own dictionary): the current /Encrypt, /ID and /Info.
    TextSpan trailer;
    bool encrypted = false;  // some section's trailer names /Encrypt
    bool looped = false;     // a /Prev led back to a section already read
    int sections = 0;
    // The cross-reference streams read: number and header position. No
    // reference leads to them, so readers never check their own entries.
    std::vector<std::pair<std::int64_t, std::int64_t>> streams;

    // The generation of a free entry that was never in use: a table that
    // lists every number up to its /Size marks the numbers it skips so.
    static constexpr std::int64_t kNeverUsed = 65535;

    // The entry of num, or null when no section lists it.
    const XrefSlot* at(std::int64_t num) const {
        const std::int32_t i = index.get(num);
        return i < 0 ? nullptr : &slots[static_cast<std::size_t>(i)].second;
    }
};

// Nothing when the last startxref leads to no cross-reference section, or a
// section on the way cannot be read whole (a table cut short, a stream that
// does not decode, /W or /Index out of range): the data is then unusable,
// and the objects are found by the scan.
std::optional<XrefChain> read_xref_chain(const PdfDoc& doc);

}  // namespace vellix
