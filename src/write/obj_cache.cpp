// The writer's per-call memory of object bodies and parsed values.
#include "write/obj_cache.h"

#include <algorithm>

#include "load/classify.h"
#include "load/limits.h"
#include "write/annotations.h"

namespace vellix {
namespace {

// Up to this many entries a lookup compares keys in order; past it a table
// answers, so that a dictionary of thousands of states costs one parse.
constexpr std::int64_t kLinearEntries = 16;

}  // namespace

struct ObjCache::Index {
    std::unordered_map<std::string_view, ValueView> by_key;  // the first entry of a key wins
    std::unordered_map<std::string, ValueView> by_decoded;
    bool keyed = false, decoded = false;
};

ObjCache::ObjCache(const PdfDoc& doc)
    : doc_(doc),
      bodies_(doc.objs.size()),
      measured_(doc.objs.size(), 0),
      dicts_(doc.objs.size(), nullptr) {
    // Most objects the writer reads are pages and their content streams,
    // of a few entries each: room for those from the start.
    const std::size_t pages = std::min(doc.pages.size(), doc.objs.size());
    records_.reserve(2 * pages);
    values_.reserve(std::min<std::size_t>(16 * pages, std::size_t{1} << 20));
}

ObjCache::~ObjCache() = default;

const TextSpan& ObjCache::body(const ObjEntry& e) {
    const auto i = static_cast<std::size_t>(&e - doc_.objs.data());
    if (!measured_[i]) {
        bodies_[i] = object_body(doc_, e);
        measured_[i] = 1;
    }
    return bodies_[i];
}

std::optional<std::int64_t> ObjCache::rotate_own(const ObjEntry& e) {
    auto [it, fresh] = rotations_.try_emplace(e.num);
    if (fresh) it->second = obj_rotate_own(doc_, e);
    return it->second;
}

ObjCache::Record* ObjCache::record(const TextSpan& s) {
    const std::int64_t to = std::min(s.to, ssize(s.buf));
    if (s.from < 0 || s.from >= to) return nullptr;
    const SpanKey key{s.buf.data() + s.from, s.buf.data() + to};
    if (last_ != nullptr && key == last_key_) return last_;
    auto [it, fresh] = records_.try_emplace(key);
    if (fresh) it->second.root = values_.add_top_level(TextSpan{s.buf, s.from, to});
    last_key_ = key;
    last_ = &it->second;
    return last_;
}

ObjCache::Index& ObjCache::index(Record& r) {
    if (!r.index) r.index = std::make_unique<Index>();
    return *r.index;
}

ValueView ObjCache::read(const TextSpan& s) {
    Record* r = record(s);
    return r ? r->root : ValueView();
}

ValueView ObjCache::read_once(const TextSpan& s) {
    (void)once_.parse_top_level(s);
    return once_.root();
}

ObjCache::Resolved ObjCache::resolve(ValueView v) {
    for (int hop = 0; hop <= kMaxRefHops; ++hop) {
        if (!v) return {};  // absent, or a body of blanks and comments
        const std::optional<ObjRef> ref = v.ref();
        if (!ref) return Resolved{v, nullptr};
        const ObjEntry* e = doc_.find(ref->num);
        if (e == nullptr) return {};
        if (e->is_stream) return e->in_objstm ? Resolved{} : Resolved{ValueView(), e};
        v = read(body(*e));
    }
    return {};
}

ValueView ObjCache::get(const TextSpan& d, std::string_view key) {
    return get(record(d), key);
}

ValueView ObjCache::get(const ObjEntry& e, std::string_view key) {
    Record*& r = dicts_[static_cast<std::size_t>(&e - doc_.objs.data())];
    if (r == nullptr) r = record(dict_range(doc_, e));
    return get(r, key);
}

ValueView ObjCache::get(Record* r, std::string_view key) {
    if (r == nullptr) return {};
    const ValueView root = r->root;
    if (root.size() <= kLinearEntries) return root.get(key);
    Index& x = index(*r);
    if (!x.keyed) {
        x.by_key.reserve(static_cast<std::size_t>(root.size()));
        for (const ValueView::Entry& e : root.entries()) x.by_key.emplace(e.name(), e.value);
        x.keyed = true;
    }
    const auto it = x.by_key.find(key);
    return it == x.by_key.end() ? ValueView() : it->second;
}

ValueView ObjCache::get_decoded(const TextSpan& d, const std::string& name) {
    Record* r = record(d);
    if (r == nullptr) return {};
    Index& x = index(*r);
    if (!x.decoded) {
        for (const ValueView::Entry& e : r->root.entries())
            x.by_decoded.emplace(decode_name(e.name()), e.value);
        x.decoded = true;
    }
    const auto it = x.by_decoded.find(name);
    return it == x.by_decoded.end() ? ValueView() : it->second;
}

}  // namespace vellix
