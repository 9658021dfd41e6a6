// Locating objects through the chain on demand, with the checks the whole
// reading of the chain makes (chain_objects.cpp), each made on what is read.
#include "load/chain_locator.h"

#include <algorithm>

#include "lex/dict.h"
#include "lex/reference.h"
#include "lex/value.h"
#include "load/limits.h"
#include "load/steps.h"
#include "load/stream_extent.h"

namespace vellix {

namespace {

using Kind = XrefSlot::Kind;

// Before this many objects read, the next object in file order is found by a
// pass over the chain; from then on, by a sorted list of the offsets.
constexpr int kLinearNextReads = 16;

}  // namespace

ChainLocator::ChainLocator(PdfDoc& doc, const XrefChain& chain)
    : doc_(doc), chain_(chain), reader_(doc.image()) {
    const Bytes b = doc_.image();
    // An indirect /Length is read where the chain places its object.
    length_of_ = [this, b](std::int64_t num) -> std::int64_t {
        const XrefSlot* x = chain_.at(num);
        if (!x || x->kind != Kind::InFile) return -1;
        const std::int64_t h = header_at(b, x->offset, num);
        return h < 0 ? -1 : length_value(b, h);
    };
}

std::int64_t ChainLocator::next_after(std::int64_t off, std::int64_t num) {
    // As the whole reading takes it: the entry after (off, num) in the order
    // of offsets, then numbers.
    const std::pair<std::int64_t, std::int64_t> at{off, num};
    if (++next_reads_ <= kLinearNextReads) {
        std::int64_t next = doc_.len;
        for (const auto& [n, x] : chain_.slots) {
            if (x.kind != Kind::InFile) continue;
            if (std::pair(x.offset, n) > at) next = std::min(next, x.offset);
        }
        return std::min(next, doc_.len);
    }
    if (placed_.empty()) {
        for (const auto& [n, x] : chain_.slots)
            if (x.kind == Kind::InFile) placed_.emplace_back(x.offset, n);
        std::sort(placed_.begin(), placed_.end());
    }
    const auto it = std::upper_bound(placed_.begin(), placed_.end(), at);
    return it == placed_.end() ? doc_.len : std::min(it->first, doc_.len);
}

std::optional<ObjEntry> ChainLocator::read_in_file(std::int64_t num, const XrefSlot& x) {
    auto e = reader_.at(x.offset, num, length_of_, next_after(x.offset, num));
    if (!e) {
        // A cross-reference stream's entry for itself, when wrong, is taken
        // from where the chain found the stream.
        for (const auto& [snum, pos] : chain_.streams)
            if (snum == num && pos != x.offset) e = reader_.at(pos, num, length_of_);
    }
    return e;
}

void ChainLocator::index(std::size_t i) {
    const ObjEntry& e = doc_.objs[i];
    const auto n = static_cast<std::size_t>(e.num);
    if (n >= doc_.by_num.size()) doc_.by_num.resize(n + 1, -1);
    // The last of a number wins, as in the object index.
    doc_.by_num[n] = static_cast<std::int32_t>(i);
    doc_.max_num = std::max(doc_.max_num, e.num);
}

bool ChainLocator::expand(std::int64_t stream) {
    if (std::find(expanded_.begin(), expanded_.end(), stream) != expanded_.end()) return true;
    expanded_.push_back(stream);
    const XrefSlot* holder = chain_.at(stream);
    const auto e = read_in_file(stream, *holder);
    if (!e || !is_object_stream(doc_, *e)) return false;
    // A member the chain does not list at all, or lists as never used, shows
    // a table written without knowing the file's object streams.
    bool unlisted = false;
    const std::size_t before = doc_.objs.size();
    expand_object_stream(doc_, *e, [&](std::int64_t num, std::int64_t in) {
        const XrefSlot* x = chain_.at(num);
        if (!x || (x->kind == Kind::Free && x->gen == XrefChain::kNeverUsed)) unlisted = true;
        return x && x->kind == Kind::InStream && x->stream == in && num <= kMaxObjNum;
    });
    for (std::size_t i = before; i < doc_.objs.size(); ++i) index(i);
    return !unlisted;
}

const ObjEntry* ChainLocator::get(std::int64_t num) {
    if (failed_ || num < 0) return nullptr;
    // The object index leaves such numbers out.
    if (num > kMaxObjNum) return nullptr;
    if (const ObjEntry* e = doc_.find(num)) return e;
    const XrefSlot* x = chain_.at(num);
    if (!x) return nullptr;
    // A number far past what the file could hold is left to the whole
    // reading, which keeps no dense table for it.
    if (num > doc_.len) return fail();
    const auto n = static_cast<std::size_t>(num);
    if (n >= asked_.size()) asked_.resize(n + 1, 0);
    if (asked_[n]) return nullptr;
    asked_[n] = 1;
    if (x->kind == Kind::InFile) {
        const auto e = read_in_file(num, *x);
        if (!e) return fail();
        // An object stream is no object of the document.
        if (is_object_stream(doc_, *e)) return nullptr;
        doc_.objs.push_back(*e);
        index(doc_.objs.size() - 1);
        return &doc_.objs.back();
    }
    if (x->kind != Kind::InStream) return nullptr;
    // A member of something that is no object stream in the file is null,
    // as readers take it.
    const XrefSlot* holder = chain_.at(x->stream);
    if (!holder || holder->kind != Kind::InFile) return nullptr;
    if (!expand(x->stream)) return fail();
    const ObjEntry* m = doc_.find(num);
    if (!m || !m->in_objstm) return fail();
    return m;
}

std::int64_t chain_info_num(const XrefChain& chain) {
    ValueTree tree;
    const std::int64_t info = referenced_number(own_entry_span(chain.trailer, "Info", tree));
    return info > 0 ? info : -1;
}

}  // namespace vellix
