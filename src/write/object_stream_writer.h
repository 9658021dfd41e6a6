// Packing non-stream objects into object streams: each takes up to a bounded
// number of members and bytes, is Flate-compressed and numbered as it opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "lex/bytes.h"
#include "write/xref_stream.h"

namespace vellix {

class ObjectSealer;

// Members per object stream, and their bytes: a reader decodes a whole
// stream to reach one member, so streams stay small.
inline constexpr std::size_t kObjStmMembers = 160;
inline constexpr std::size_t kObjStmBytes = std::size_t{1} << 18;
// A larger object (a page tree's long /Kids array) stays a file object.
inline constexpr std::size_t kObjStmMemberMax = std::size_t{1} << 16;

class ObjectStreamWriter {
  public:
    // Streams are numbered from first_num on and written to out, each one's
    // position (in out) set in the entries of xref.
    // With a sealer, each stream's data is encrypted under its number.
    ObjectStreamWriter(std::int64_t first_num, ByteBuf& out, std::vector<XrefEntry>& xref,
                       const ObjectSealer* sealer = nullptr)
        : next_num_(first_num), out_(out), xref_(xref), sealer_(sealer) {}

    // Puts the value text of object num into the open stream (opening one
    // when needed) and records where it is in xref[num].
    void add(std::int64_t num, Bytes body);
    // Writes the open stream, if any. False when out reached its limit or
    // compression failed.
    bool finish();
    // The number the next stream would take: one past the last one used.
    std::int64_t next_num() const { return next_num_; }

  private:
    bool flush();

    std::int64_t next_num_;
    ByteBuf& out_;
    std::vector<XrefEntry>& xref_;
    const ObjectSealer* sealer_;
    std::int64_t open_num_ = -1;
    std::string offsets_;  // "num offset " pairs
    std::string bodies_;
    std::size_t members_ = 0;
    ByteBuf packed_;  // one stream's compressed data, storage reused
    std::vector<std::uint8_t> sealed_;
    bool ok_ = true;
};

}  // namespace vellix
