// Helpers of the loader tests: loading a fixture from memory and running the
// first pipeline steps on it alone.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "load/doc.h"
#include "load/steps.h"

namespace ltest {

inline std::vector<std::uint8_t> bytes_of(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// doc_load_image on the text; whether it loaded, and the message.
struct Loaded {
    vellix::PdfDoc doc;
    bool ok = false;
    std::string error;
};

inline Loaded load(const std::string& pdf) {
    Loaded l;
    l.ok = vellix::doc_load_image(bytes_of(pdf), "t.pdf", l.doc);
    l.error = l.ok ? "" : vellix::error_text();
    return l;
}

// A document whose image is the text, with nothing found yet.
inline vellix::PdfDoc image_doc(const std::string& text) {
    vellix::PdfDoc doc;
    doc.data = bytes_of(text);
    doc.len = static_cast<std::int64_t>(doc.data.size());
    return doc;
}

// The header scan and the stream measuring, with pruning when asked.
inline vellix::PdfDoc scanned(const std::string& text, bool prune = true) {
    vellix::PdfDoc doc = image_doc(text);
    vellix::find_objects(doc);
    if (prune) vellix::prune_objects(doc);
    return doc;
}

// Every step up to and including the object index.
inline vellix::PdfDoc indexed(const std::string& text) {
    vellix::PdfDoc doc = scanned(text);
    vellix::expand_object_streams(doc);
    vellix::build_object_index(doc);
    return doc;
}

inline const vellix::ObjEntry* entry(const vellix::PdfDoc& doc, std::int64_t num) {
    for (const auto& e : doc.objs)
        if (e.num == num) return &e;
    return nullptr;
}

inline std::string member_text(const vellix::ObjEntry& e) {
    return std::string(reinterpret_cast<const char*>(e.text), static_cast<std::size_t>(e.text_len));
}

}  // namespace ltest
