// What the writer has read of the input, kept for the rest of one call: the
// measured body of each object, the entries of each dictionary it looked
// into, the states of each appearance dictionary by decoded name. Objects
// and dictionaries are named many times by shared pages and annotations;
// each is measured and walked once, so the writer's work stays proportional
// to the file however often the input names them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lex/ref_scan.h"
#include "load/doc.h"
#include "load/object_text.h"

namespace vellix {

class ObjCache {
  public:
    explicit ObjCache(const PdfDoc& doc);
    ObjCache(const ObjCache&) = delete;
    ObjCache& operator=(const ObjCache&) = delete;

    const PdfDoc& doc() const { return doc_; }

    // object_body(doc, e), measured once per object.
    const TextSpan& body(const ObjEntry& e);

    // dict_value(buf, from, to, key): the dictionary is walked once for all
    // the keys asked of it.
    Span value(Bytes buf, std::int64_t from, std::int64_t to, std::string_view key);
    Span value(const TextSpan& d, std::string_view key) { return value(d.buf, d.from, d.to, key); }

    // obj_rotate_own(doc, e), read once per object.
    std::optional<std::int64_t> rotate_own(const ObjEntry& e);

    // The value of the first entry of d whose key, decoded (decode_name),
    // is name; not found when none is.
    Span value_by_decoded_name(const TextSpan& d, const std::string& name);

  private:
    struct Entry {
        std::string_view key;  // without the slash, as written
        Span value;
    };
    struct DictRecord {
        const std::uint8_t* to = nullptr;  // the end the walk was bounded by
        std::uint32_t first = 0, count = 0;
        // For large dictionaries: key to entry index, the first entry of a
        // key winning, built on the first lookup.
        std::unordered_map<std::string_view, std::uint32_t> by_key;
        bool indexed = false;
    };
    DictRecord* record(Bytes buf, std::int64_t from, std::int64_t to);

    const PdfDoc& doc_;
    std::vector<TextSpan> bodies_;        // by index in doc.objs
    std::vector<std::uint8_t> measured_;  // by index in doc.objs
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> rotations_;  // by number
    std::vector<Entry> entries_;
    std::unordered_map<const std::uint8_t*, DictRecord> dicts_;
    std::unordered_map<const std::uint8_t*, std::unordered_map<std::string, Span>> decoded_;
};

}  // namespace vellix
