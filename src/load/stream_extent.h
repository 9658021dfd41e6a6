// Measuring a stream's data by its /Length, shared by the object scan (which
// jumps over data it has measured) and the stream-extent pass (which
// measures the rest), so that both reach the same end for the same stream.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "lex/bytes.h"
#include "load/doc.h"
#include "load/num_table.h"

namespace vellix {

// End of the run of "C" white-space that starts at c. Long runs already
// walked are remembered, so many streams whose lengths point into one long
// run of white-space walk it once.
class SpaceRuns {
  public:
    explicit SpaceRuns(Bytes b) : b_(b) {}
    std::int64_t skip(std::int64_t c);

  private:
    Bytes b_;
    std::map<std::int64_t, std::int64_t> runs_;  // start -> end of walked long runs
};

// The first entry per object number in scan order: where an indirect
// /Length is read. Dense while the numbers stay within reach of the file's
// size, hashed beyond.
class FirstEntries {
  public:
    explicit FirstEntries(std::int64_t file_len);
    std::int32_t get(std::int64_t num) const { return table_.get(num); }
    // Keeps the first position given for num.
    void note(std::int64_t num, std::int32_t pos) { table_.set_first(num, pos); }

  private:
    NumTable table_;
};

// A stream dictionary's /Length: direct, or the number of the object that
// holds it (-1 where absent).
struct StreamLength {
    std::int64_t direct = -1;
    std::int64_t ref = -1;
};
StreamLength stream_length(Bytes b, const ObjEntry& e);

// The integer a length object holds, read from its header at hdr_off:
// "N G obj <value>".
std::int64_t length_value(Bytes b, std::int64_t hdr_off);

// Where stream data begins after the keyword stream at k: past one
// end-of-line (spaces and tabs before it allowed), else one byte on.
std::int64_t stream_data_start(Bytes b, std::int64_t k);

// data_end from at, the first endstream keyword after e's data start (-1:
// none, the data runs to the end): without the one end-of-line that
// precedes the keyword.
std::int64_t end_before_endstream(Bytes b, const ObjEntry& e, std::int64_t at);

// data_off + length when the keyword endstream follows there after
// white-space only, else -1.
std::int64_t end_by_length(Bytes b, std::int64_t data_off, std::int64_t length, SpaceRuns& spaces);

}  // namespace vellix
