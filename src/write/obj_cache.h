// What the writer has read of the input, kept for the rest of one call: the
// measured body of each object, each value it looked into parsed by its own
// parts (the object model, lex/value.h), the states of each appearance
// dictionary by decoded name. Objects and dictionaries are named many times
// by shared pages and annotations; each is measured and parsed once, so the
// writer's work stays proportional to the file however often the input
// names them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lex/span.h"
#include "lex/value.h"
#include "load/doc.h"
#include "load/object_text.h"

namespace vellix {

class ObjCache {
  public:
    explicit ObjCache(const PdfDoc& doc);
    ObjCache(const ObjCache&) = delete;
    ObjCache& operator=(const ObjCache&) = delete;
    ~ObjCache();

    const PdfDoc& doc() const { return doc_; }

    // object_body(doc, e), measured once per object.
    const TextSpan& body(const ObjEntry& e);

    // The first value in s, parsed once per call by its own parts
    // (ValueTree::parse_top_level); absent when s holds none. A dictionary
    // or array among its parts is looked into as read(part.span()). Views
    // stay valid for the life of the cache.
    ValueView read(const TextSpan& s);

    // The first value in s parsed as read() does, but not kept: for a value
    // read once, looked up at once. Valid until the next read_once.
    ValueView read_once(const TextSpan& s);

    // read(d).get(key): the own entry for key of the dictionary that starts
    // d, absent when there is none. Dictionaries of many entries are indexed.
    ValueView get(const TextSpan& d, std::string_view key);

    // get(dict_range(doc, e), key): the object's own entry for key.
    ValueView get(const ObjEntry& e, std::string_view key);

    // The value of the first entry of the dictionary that starts d whose
    // key, decoded (decode_name), is name; absent when none is.
    ValueView get_decoded(const TextSpan& d, const std::string& name);

    // A value with its references followed, at most kMaxRefHops of them
    // (load/limits.h): the value they lead to, or the stream. Nothing when
    // v is absent or a reference leads to no object, to a stream inside an
    // object stream, or on past the limit. Each object is read once.
    struct Resolved {
        ValueView value;
        const ObjEntry* stream = nullptr;
    };
    Resolved resolve(ValueView v);

    // obj_rotate_own(doc, e), read once per object.
    std::optional<std::int64_t> rotate_own(const ObjEntry& e);
    // The same for page e shown as info: what the page tree's walk read,
    // when it read it.
    std::optional<std::int64_t> rotate_own(const ObjEntry& e, const PageInfo& info) {
        return info.own_rotate_read ? info.own_rotate : rotate_own(e);
    }

  private:
    struct Index;
    struct Record {
        ValueView root;
        std::unique_ptr<Index> index;  // built on the first lookup that needs it
    };
    struct SpanKey {
        const std::uint8_t* from;
        const std::uint8_t* to;
        bool operator==(const SpanKey&) const = default;
    };
    struct SpanHash {
        std::size_t operator()(const SpanKey& k) const {
            return std::hash<const void*>()(k.from) * 31 + std::hash<const void*>()(k.to);
        }
    };
    Record* record(const TextSpan& s);
    Index& index(Record& r);
    ValueView get(Record* r, std::string_view key);

    const PdfDoc& doc_;
    std::vector<TextSpan> bodies_;        // by index in doc.objs
    std::vector<std::uint8_t> measured_;  // by index in doc.objs
    std::vector<Record*> dicts_;          // by index in doc.objs: its dict_range's, once read
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> rotations_;  // by number
    ValueTree values_;  // every value read, one root each
    ValueTree once_;    // the value read_once read last
    std::unordered_map<SpanKey, Record, SpanHash> records_;
    // The record asked for last: lookups come in runs on one dictionary.
    SpanKey last_key_{nullptr, nullptr};
    Record* last_ = nullptr;
};

}  // namespace vellix
