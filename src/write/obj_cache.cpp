// The writer's per-call memory of object bodies and dictionary entries.
#include "write/obj_cache.h"

#include "load/classify.h"
#include "write/annotations.h"

namespace vellix {
namespace {

// Up to this many entries a lookup compares keys in order; past it a table
// answers, so that a dictionary of thousands of states costs one walk.
constexpr std::uint32_t kLinearEntries = 16;

}  // namespace

ObjCache::ObjCache(const PdfDoc& doc)
    : doc_(doc), bodies_(doc.objs.size()), measured_(doc.objs.size(), 0) {}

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

ObjCache::DictRecord* ObjCache::record(Bytes buf, std::int64_t from, std::int64_t to) {
    if (from < 0 || from >= to || to > ssize(buf)) return nullptr;
    const std::uint8_t* start = buf.data() + from;
    const std::uint8_t* end = buf.data() + to;
    auto [it, fresh] = dicts_.try_emplace(start);
    DictRecord& r = it->second;
    if (!fresh) return r.to == end ? &r : nullptr;  // another bound: not this walk
    r.to = end;
    r.first = static_cast<std::uint32_t>(entries_.size());
    for_each_entry(buf, from, to, [&](const Token& k, const Span& v) {
        entries_.push_back(Entry{as_view(buf, k.start + 1, k.end), v});
        return true;
    });
    r.count = static_cast<std::uint32_t>(entries_.size() - r.first);
    return &r;
}

Span ObjCache::value(Bytes buf, std::int64_t from, std::int64_t to, std::string_view key) {
    DictRecord* r = record(buf, from, to);
    if (r == nullptr) return dict_value(buf, from, to, key);
    if (r->count <= kLinearEntries) {
        for (std::uint32_t i = r->first; i < r->first + r->count; ++i)
            if (entries_[i].key == key) return entries_[i].value;
        return Span{};
    }
    if (!r->indexed) {
        r->by_key.reserve(r->count);
        for (std::uint32_t i = r->first; i < r->first + r->count; ++i)
            r->by_key.emplace(entries_[i].key, i);
        r->indexed = true;
    }
    const auto it = r->by_key.find(key);
    return it == r->by_key.end() ? Span{} : entries_[it->second].value;
}

Span ObjCache::value_by_decoded_name(const TextSpan& d, const std::string& name) {
    DictRecord* r = record(d.buf, d.from, d.to);
    if (r == nullptr) {
        Span found;
        for_each_entry(d.buf, d.from, d.to, [&](const Token& k, const Span& v) {
            if (decode_name(as_view(d.buf, k.start, k.end)) != name) return true;
            found = v;
            return false;
        });
        return found;
    }
    auto [it, fresh] = decoded_.try_emplace(d.buf.data() + d.from);
    if (fresh) {
        for (std::uint32_t i = r->first; i < r->first + r->count; ++i)
            it->second.emplace(decode_name(entries_[i].key), entries_[i].value);
    }
    const auto found = it->second.find(name);
    return found == it->second.end() ? Span{} : found->second;
}

}  // namespace vellix
