// Gathering a page's drawing instructions into the data of its form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/bytebuf.h"
#include "load/doc.h"
#include "write/obj_cache.h"

namespace vellix {

struct PageContent {
    // The form's data: into the file image (a stream used as stored) or into
    // the scratch buffer; empty when the page's contents cannot be read.
    Bytes data;
    // Entries the form dictionary must carry for data kept encoded, such as
    // " /Filter /DCTDecode /DecodeParms << .. >>"; empty for decoded data.
    std::string filter_entries;
    // True when the joined streams would pass what one page may gather: data
    // is then incomplete and must not be written as the page's drawing.
    bool cut = false;
    // The one FlateDecode stream data was decoded from, or -1: pages that
    // share the stream take its data from where it was first written.
    std::int64_t decoded_num = -1;
    // Where data lies in the output when it was taken from there, or -1:
    // data points into the output, which moves as it grows.
    std::int64_t output_off = -1;
    // True when data joins the streams of an array (decoded, in scratch).
    bool joined = false;
    // True when a stream decodes to more than the gathering may hold: data is
    // then empty and must not be written as the page's drawing.
    bool too_large = false;
    // Damage drawn around, for the report: a stream cut short or with bad
    // data, drawn as far as it decodes ("content stream 12 0 R: ...").
    std::vector<std::string> repaired;
    // Streams that draw nothing, and why: a filter no reader decodes page
    // content through.
    std::vector<std::pair<std::string, std::string>> undrawn;
};

// Where the decoded data of content streams already lies in the output
// being built, so that a stream shared by many pages is decoded once per
// call; the bytes are read from the output itself, so no copy is kept.
class DecodedStreams {
  public:
    // reuse false: the output's bytes are not the data as decoded (they are
    // encrypted as they are written), so every page decodes its own.
    DecodedStreams(const ByteBuf& out, bool reuse) : out_(out), reuse_(reuse) {}
    // The page's data, just written at [off, off + len) of the output.
    void remember(const PageContent& content, std::uint64_t off);
    // Where in the output the decoded data of stream num lies: offset and length.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> find(std::int64_t num) const;
    const ByteBuf& output() const { return out_; }
    // Stored Flate streams checked and kept as stored: pages that share one
    // check it once.
    bool checked(std::int64_t num) const { return checked_.count(num) != 0; }
    void note_checked(std::int64_t num) { checked_.insert(num); }

  private:
    const ByteBuf& out_;
    bool reuse_;
    std::unordered_map<std::int64_t, std::pair<std::uint64_t, std::uint64_t>> at_;
    std::unordered_set<std::int64_t> checked_;
};

// Through the call's cache: unreadable contents give empty data; content too
// large to gather sets cut (or fails scratch). scratch must be empty. A
// stream known decodes no second time. With keep_stored, a page's one Flate
// stream is taken as stored too, with its filter entries; with check_stored
// as well, it is decoded to see that it is whole, and one that is not is
// taken decoded (joined) as far as it goes. A page's one stream with any
// other filter is kept as stored with its filter entries; streams of an
// array, and a stream written in the page's dictionary, are decoded.
PageContent gather_page_content(ObjCache& cache, const ObjEntry& page, ByteBuf& scratch,
                                DecodedStreams* known = nullptr, bool keep_stored = false,
                                bool check_stored = false);

}  // namespace vellix
