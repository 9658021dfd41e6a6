// One object read where the cross-reference data says it stands: its header
// checked against the number expected, its body analysed into the entry the
// object scan would record for it (dictionary, stream keyword, data extent by
// /Length or endstream, endobj).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "load/budget.h"
#include "load/doc.h"
#include "load/keyword_index.h"
#include "load/stream_extent.h"

namespace vellix {

// Where a cross-reference offset may point ahead of the header: white-space
// only, as writers that count a line end before the header leave it.
inline constexpr std::int64_t kXrefOffsetSlack = 4;

// The position of the header "num G obj" at off, after at most
// kXrefOffsetSlack bytes of white-space; -1 when none stands there.
std::int64_t header_at(Bytes b, std::int64_t off, std::int64_t num);

class ObjectReader {
  public:
    // The value of the object that holds an indirect /Length, or -1.
    using LengthOf = std::function<std::int64_t(std::int64_t num)>;

    explicit ObjectReader(Bytes b)
        : b_(b), budget_(ssize(b)), endobj_(b, "endobj"), endstream_(b, "endstream"), spaces_(b) {}

    // The entry of the object numbered num whose header is at off (within
    // the slack); nothing when no such header stands there, or when the
    // object has no endobj after it (a stream: after its data). A stream
    // whose data, measured by endstream, would run past next (where the next
    // object begins) ends before the last endobj ahead of it, as readers
    // recover a stream whose endstream keyword is damaged.
    std::optional<ObjEntry> at(std::int64_t off, std::int64_t num, const LengthOf& length_of,
                               std::int64_t next = -1);

  private:
    // The last keyword endobj in [from, to), or -1.
    std::int64_t last_endobj_before(std::int64_t from, std::int64_t to) const;

    Bytes b_;
    WalkBudget budget_;
    KeywordAhead endobj_;
    KeywordAhead endstream_;
    SpaceRuns spaces_;
};

}  // namespace vellix
