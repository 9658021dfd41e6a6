// The objects of a file read through its cross-reference chain: each entry
// in use read at its offset, object streams expanded for the members the
// chain places in them, and the whole checked before it is trusted. The
// chain decides which version of a number is current, so text that only
// looks like an object (a quoted header in a note, the objects of an
// attached file) is never taken for one.
#include <algorithm>
#include <utility>
#include <vector>

#include "load/chain_locator.h"
#include "load/limits.h"
#include "load/object_at.h"
#include "load/steps.h"
#include "load/stream_extent.h"
#include "load/xref_chain.h"

namespace vellix {

namespace {

using Kind = XrefSlot::Kind;

void forget_objects(PdfDoc& doc) {
    doc.objs.clear();
    doc.by_num.clear();
    doc.arena = Arena{};
    doc.max_num = 0;
}

}  // namespace

bool objects_from_chain(PdfDoc& doc, const XrefChain& chain) {
    const Bytes b = doc.image();
    // In file order, as the scan would list them.
    std::vector<std::pair<std::int64_t, std::int64_t>> placed;  // offset, number
    placed.reserve(chain.slots.size());
    for (const auto& [n, x] : chain.slots)
        if (x.kind == Kind::InFile) placed.emplace_back(x.offset, n);
    if (!std::is_sorted(placed.begin(), placed.end())) std::sort(placed.begin(), placed.end());
    ObjectReader reader(b);
    // An indirect /Length is read where the chain places its object.
    const ObjectReader::LengthOf length_of = [&](std::int64_t num) -> std::int64_t {
        const XrefSlot* x = chain.at(num);
        if (!x || x->kind != Kind::InFile) return -1;
        const std::int64_t h = header_at(b, x->offset, num);
        return h < 0 ? -1 : length_value(b, h);
    };
    doc.objs.reserve(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const auto [off, num] = placed[i];
        const std::int64_t next =
            i + 1 < placed.size() ? std::min(placed[i + 1].first, doc.len) : doc.len;
        auto e = reader.at(off, num, length_of, next);
        if (!e) {
            // A cross-reference stream's entry for itself, when wrong, is
            // taken from where the chain found the stream.
            for (const auto& [snum, pos] : chain.streams)
                if (snum == num && pos != off) e = reader.at(pos, num, length_of);
        }
        if (!e || doc.objs.size() >= kMaxEntries) {
            forget_objects(doc);
            return false;
        }
        doc.objs.push_back(*e);
    }
    // A member the chain does not list at all, or lists as never used,
    // shows a table written without knowing the file's object streams: it
    // does not check out.
    bool unlisted = false;
    expand_object_streams(doc, [&](std::int64_t num, std::int64_t stream) {
        const XrefSlot* x = chain.at(num);
        if (!x || (x->kind == Kind::Free && x->gen == XrefChain::kNeverUsed)) unlisted = true;
        return x && x->kind == Kind::InStream && x->stream == stream;
    });
    if (unlisted) {
        forget_objects(doc);
        return false;
    }
    build_object_index(doc);
    for (const auto& [n, x] : chain.slots) {
        if (x.kind != Kind::InStream) continue;
        // A member of something that is no object stream in the file is
        // null, as readers take it: the rest of the chain stands.
        const XrefSlot* holder = chain.at(x.stream);
        if (!holder || holder->kind != Kind::InFile) continue;
        const ObjEntry* m = doc.find(n);
        if (!m || !m->in_objstm) {
            forget_objects(doc);
            return false;
        }
    }
    if (!doc.find(chain.root)) {
        forget_objects(doc);
        return false;
    }
    doc.root_num = chain.root;
    doc.info_num = chain_info_num(chain);
    return true;
}

}  // namespace vellix
