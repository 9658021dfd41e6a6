// Where every object of the output is written: numbered once (its place
// recorded for the cross-reference section), and, for an encrypted output,
// encrypted under that number as soon as the next object starts, except
// what compact output will pack into an object stream (the object stream is
// encrypted as a whole when it is written).
#pragma once

#include <cstdint>
#include <vector>

#include "write/compact_objects.h"
#include "write/object_sealer.h"
#include "write/output_image.h"

namespace vellix {

class ObjectSink {
  public:
    // offsets[N] receives where object N starts (-1 for numbers not written
    // yet). With a sealer, objects are encrypted; rules say what compact
    // output packs (compact false: nothing is).
    ObjectSink(OutputImage& out, std::vector<std::int64_t>& offsets, ObjectSealer* sealer,
               bool compact, const CompactRules& rules);
    ObjectSink(const ObjectSink&) = delete;
    ObjectSink& operator=(const ObjectSink&) = delete;

    // Ends the object being written and starts object num ("num 0 obj"); a
    // negative num is written but has no place to record.
    // With plain, num is written as it is and stays a file object (the
    // encryption dictionary).
    void begin(std::int64_t num, bool plain = false);
    // Ends the object being written. False when it could not be encrypted.
    [[nodiscard]] bool close();

    OutputImage& out() { return out_; }
    std::vector<std::int64_t>& offsets() { return offsets_; }
    // The numbers encrypted as file objects, for compaction to leave in place.
    const std::vector<std::uint8_t>& file_objects() const { return file_objects_; }
    // An object that could not be encrypted where it stands.
    bool failed() const { return failed_; }

  private:
    void seal_open();

    OutputImage& out_;
    std::vector<std::int64_t>& offsets_;
    ObjectSealer* sealer_;
    bool compact_;
    CompactRules rules_;
    std::vector<std::uint8_t> file_objects_;
    std::int64_t open_ = -1;  // the object being written, when it is to be encrypted
    std::uint64_t open_at_ = 0;
    bool failed_ = false;
};

}  // namespace vellix
