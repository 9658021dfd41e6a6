// Object streams: decode (or copy) each /ObjStm stream's data into an Arena
// block and append its members to the object list, each pointing at its own
// text inside the block.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "inflate/inflate.h"
#include "lex/dict.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/decoded_stream.h"
#include "load/limits.h"
#include "load/object_text.h"
#include "load/steps.h"

namespace vellix {

namespace {

using Block = std::unique_ptr<std::uint8_t[]>;

struct Decoded {
    Block block;
    std::int64_t len = 0;
    std::uint64_t cap = 0;
};

// What an object stream's own dictionary says: the count of objects it
// holds (/N, positive), where the first begins (/First), and whether its data
// is deflated.
struct StreamFacts {
    std::optional<std::int64_t> n, first;
    bool flate = false;
};

StreamFacts stream_facts(const PdfDoc& doc, const ObjEntry& e, ValueTree& tree) {
    const std::int64_t to = e.stream_kw_off > 0 ? e.stream_kw_off : doc.len;
    static constexpr std::string_view kKeys[] = {"N", "First", "Filter"};
    TextSpan v[std::size(kKeys)];
    own_entries(TextSpan{doc.image(), e.dict_off, to}, kKeys, v, tree);
    StreamFacts f;
    f.n = leading_integer(v[0]);
    if (f.n && *f.n <= 0) f.n.reset();
    f.first = leading_integer(v[1]);
    if (f.first && *f.first < 0) f.first.reset();
    f.flate = names_flate(v[2]);
    return f;
}

// Inflates L bytes into a block of 4 (8L + 64) bytes, then four times that,
// and so on, taking the next only while the decoder stopped because its
// output was full; a block too small is released before the next is taken.
// Damaged data keeps what was decoded before the damage.
std::optional<Decoded> inflate_block(const std::uint8_t* z, std::int64_t len) {
    std::uint64_t size = 8 * static_cast<std::uint64_t>(len) + 64;
    // Most object streams decode to more than eight times their length, so
    // a first try at 8L + 64 decodes most of the stream only to do it again.
    // Starting at the size the first retry would take gives the same result:
    // a stream that fits the smaller block decodes the same in the larger,
    // and the sizes that follow are the same.
    if (size <= kMaxObjStmRetryFrom) size *= 4;
    for (;;) {
        const std::uint64_t cap = std::min(size, kInflateMaxCapacity);
        Block block = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(cap));
        const InflateResult r = inflate_run(z, static_cast<std::uint64_t>(len), block.get(), cap);
        if (r.stop == InflateStop::Done || r.stop == InflateStop::Malformed) {
            return Decoded{std::move(block), static_cast<std::int64_t>(r.produced), cap};
        }
        if (r.stop != InflateStop::OutputFull || size > kMaxObjStmRetryFrom ||
            cap == kInflateMaxCapacity) {
            return std::nullopt;
        }
        size *= 4;
    }
}

// Keeps the decoded data in a block of its own size when the decode block
// is much larger, so memory follows what the file holds, not what it claimed.
Block fitted(Decoded d) {
    Block out = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(std::max<std::int64_t>(d.len, 1)));
    if (d.len > 0) std::memcpy(out.get(), d.block.get(), static_cast<std::size_t>(d.len));
    return out;
}

class Expander {
  public:
    Expander(PdfDoc& doc, const MemberFilter& keep)
        : doc_(doc),
          keep_(keep),
          decoded_left_(std::max(kObjStmDecodedFloor,
                                 kObjStmBytesPerInputByte * static_cast<std::uint64_t>(doc.len))) {}

    void expand(const ObjEntry& e);

  private:
    PdfDoc& doc_;
    const MemberFilter& keep_;
    ValueTree tree_;  // one stream's dictionary at a time
    std::uint64_t decoded_left_;
    std::int64_t members_ = 0;
};

void Expander::expand(const ObjEntry& e) {
    const Bytes b = doc_.image();
    const std::int64_t L = e.data_end - e.data_off;
    if (e.data_off < 0 || L < 0 || L > kMaxObjStmData) return;
    if (static_cast<std::uint64_t>(L) > decoded_left_) return;
    const StreamFacts facts = stream_facts(doc_, e, tree_);
    const auto n = facts.n;
    if (!n || *n > kMaxObjStmCount) return;

    Decoded d;
    if (facts.flate) {
        auto got = inflate_block(b.data() + e.data_off, L);
        if (!got) return;
        d = std::move(*got);
    } else {
        d.block = std::make_unique_for_overwrite<std::uint8_t[]>(
            static_cast<std::size_t>(std::max<std::int64_t>(L, 1)));
        if (L > 0) std::memcpy(d.block.get(), b.data() + e.data_off, static_cast<std::size_t>(L));
        d.len = L;
    }
    const std::int64_t D = d.len;
    const auto first = facts.first;
    if (!first || *first > D) return;

    // The header: N pairs of object number and offset; one bad pair and the
    // stream gives nothing.
    const Bytes data(d.block.get(), static_cast<std::size_t>(D));
    std::vector<std::int64_t> nums, offs;
    nums.reserve(static_cast<std::size_t>(*n));
    offs.reserve(static_cast<std::size_t>(*n));
    std::int64_t pos = 0;
    for (std::int64_t k = 0; k < *n; ++k) {
        const std::int64_t num = read_int_adv(data, pos);
        const std::int64_t off = read_int_adv(data, pos);
        if (num < 0 || off < 0) return;
        nums.push_back(num);
        offs.push_back(off);
    }

    const std::uint64_t keep = static_cast<std::uint64_t>(std::max<std::int64_t>(D, 1));
    if (keep > decoded_left_) return;
    const std::uint8_t* base = nullptr;
    const auto F = *first;
    for (std::size_t k = 0; k < nums.size(); ++k) {
        const std::int64_t o = offs[k];
        const std::int64_t len = k + 1 < nums.size() ? offs[k + 1] - o : D - F - o;
        if (nums[k] < 1 || len < 1 || len > kMaxMemberLen || o > D - F - len) continue;
        if (keep_ && !keep_(nums[k], e.num)) continue;
        if (members_ >= kMaxMembers || doc_.objs.size() >= kMaxEntries) break;
        if (!base) {
            // The block joins the Arena once it has a member to hold.
            const bool oversized = static_cast<std::uint64_t>(D) * 2 + 4096 < d.cap;
            base = doc_.arena.adopt(oversized ? fitted(std::move(d)) : std::move(d.block));
            decoded_left_ -= keep;
        }
        ObjEntry m;
        m.num = nums[k];
        m.in_objstm = true;
        m.text = base + F + o;
        m.text_len = len;
        doc_.objs.push_back(m);
        ++members_;
    }
}

// Room for the members the object streams announce, so that the list grows
// once instead of doubling (and copying) while they are appended. A claim
// larger than any real file makes costs only address space: reserved room
// is touched as entries arrive.
void reserve_members(PdfDoc& doc) {
    constexpr std::int64_t kMaxReserved = std::int64_t{1} << 20;
    std::int64_t announced = 0;
    ValueTree tree;
    for (const ObjEntry& e : doc.objs) {
        if (!is_object_stream(doc, e)) continue;
        const auto n = stream_facts(doc, e, tree).n;
        if (n && *n <= kMaxObjStmCount) announced = std::min(kMaxReserved, announced + *n);
    }
    doc.objs.reserve(doc.objs.size() + static_cast<std::size_t>(announced));
}

}  // namespace

void expand_object_streams(PdfDoc& doc) {
    expand_object_streams(doc, MemberFilter());
}

void expand_object_stream(PdfDoc& doc, const ObjEntry& stream, const MemberFilter& keep) {
    Expander ex(doc, keep);
    ex.expand(stream);
}

void expand_object_streams(PdfDoc& doc, const MemberFilter& keep) {
    reserve_members(doc);
    Expander ex(doc, keep);
    // Members appended here are visited as well and skipped.
    for (std::size_t i = 0; i < doc.objs.size(); ++i) {
        const ObjEntry e = doc.objs[i];
        if (is_object_stream(doc, e)) ex.expand(e);
    }
}

}  // namespace vellix
