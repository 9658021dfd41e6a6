// Choosing the catalog entries a kept document carries, and finding /Info.
#include "write/keep_catalog.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format_number.h"
#include "lex/byte_search.h"
#include "lex/bytes.h"
#include "lex/ref_scan.h"
#include "lex/token.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/limits.h"
#include "load/object_text.h"
#include "load/trailer.h"

namespace vellix {
namespace {

// The value's text with references to non-stream objects followed (as many
// as ObjCache::resolve follows), while it is one reference: the whole text
// of the value reached, to be copied.
TextSpan resolved(const PdfDoc& doc, TextSpan v, ValueTree& tree) {
    for (int hop = 0; hop <= kMaxRefHops; ++hop) {
        (void)tree.parse_top_level(v);
        const ValueView value = tree.root();
        if (!value) return {};
        const auto ref = value.ref();
        // Object 0 is never a real object: "0 0 R" stays as written.
        if (!ref || ref->num == 0) return value.span();
        const ObjEntry* e = doc.find(ref->num);
        if (!e || e->is_stream) return {};
        v = complete_body(doc, *e);
    }
    return {};
}

// The /Info of the last trailer that names one.
std::int64_t find_info(const PdfDoc& doc) {
    // The cross-reference chain's current trailer, when it located the objects.
    if (doc.info_num) return *doc.info_num;
    const TextSpan v = find_trailer_entry(doc, "Info");
    if (v.empty()) return -1;
    ValueTree tree;
    (void)tree.parse_top_level(v);
    const auto ref = tree.root().ref();
    return ref && ref->num > 0 ? ref->num : -1;
}

}  // namespace

bool left_out(const PdfDoc& doc, std::int64_t num, ValueTree& scratch, bool attachments) {
    const ObjEntry* e = doc.find(num);
    if (!e) return false;
    const TextSpan d = dict_range(doc, *e);
    const std::string_view type = find_own_entry(d, "Type", scratch).view();
    if (type == "/StructTreeRoot" || type == "/StructElem" || type == "/Bead" || type == "/Thread")
        return true;
    // Without attachments, the annotations that show one.
    return !attachments && find_own_entry(d, "Subtype", scratch).view() == "/FileAttachment";
}

std::vector<std::int64_t> embedded_files(const PdfDoc& doc) {
    std::vector<std::int64_t> out;
    ValueTree tree;
    std::vector<ValueView> stack;
    for (const ObjEntry& e : doc.objs) {
        // Only an object whose text names /EF can embed files.
        const TextSpan text = e.is_stream ? stream_dict(doc, e) : complete_body(doc, e);
        if (text.empty() || search_bytes(text.buf, text.from, text.to, "/EF") < 0) continue;
        if (!tree.parse(text).ok()) continue;
        stack.assign(1, tree.root());
        while (!stack.empty()) {
            const ValueView v = stack.back();
            stack.pop_back();
            if (v.is_array()) {
                for (const ValueView item : v.items()) stack.push_back(item);
                continue;
            }
            if (!v.is_dict()) continue;
            for (const ValueView::Entry& entry : v.entries()) {
                const std::string_view key = entry.name();
                if (key != "EF" && key != "RF") {
                    stack.push_back(entry.value);
                    continue;
                }
                // The file streams, and the arrays of related files, by reference.
                for_each_ref(entry.value.span(), [&](const TextRef& r) { out.push_back(r.num); });
            }
        }
    }
    return out;
}

CatalogParts read_catalog_parts(const PdfDoc& doc, const ScaleOptions& options) {
    CatalogParts out;
    out.catalog_num = doc.catalog_num > 0 ? doc.catalog_num : doc.root_num;
    if (!options.keep_document) return out;
    if (options.keep_metadata) out.info_num = find_info(doc);
    const ObjEntry* cat = doc.find(out.catalog_num);
    const TextSpan r = cat ? dict_range(doc, *cat) : TextSpan{};
    if (r.empty()) return out;
    const bool live = options.annotations == AnnotationMode::Live;

    struct Part {
        std::string_view key;
        bool kept;
        const char* what;  // for the report when left out
        const char* why;
    };
    const char* off = "left out on request";
    const Part parts[] = {
        {"Outlines", options.keep_outlines, "outlines", off},
        // A sheet holding several pages has no one label of theirs.
        {"PageLabels", options.keep_labels && !options.sheets, "page labels",
         options.sheets && options.keep_labels ? "a sheet holds several pages" : off},
        {"Metadata", options.keep_metadata, "metadata", off},
        {"AcroForm", live, "form fields", "annotations are not kept live"},
        {"AF", options.keep_attachments, "attachments", off},
        {"Collection", options.keep_attachments, "attachments", off},
        {"Lang", true, "", ""},
        {"OutputIntents", true, "", ""},
        {"MarkInfo", true, "", ""},
        {"StructTreeRoot", true, "", ""},
        {"AA", true, "", ""},
        {"ViewerPreferences", true, "", ""},
        {"PageMode", true, "", ""},
        {"PageLayout", true, "", ""},
        {"OpenAction", true, "", ""},
        {"Dests", true, "", ""},
        {"URI", true, "", ""},
        {"Names", true, "", ""},
        {"Threads", false, "article threads", "their beads belong to the old pages"},
        {"Perms", false, "signature permissions",
         "a signature cannot stay valid once the "
         "document is rewritten"},
    };
    ValueTree catalog, names_tree;
    (void)catalog.parse_top_level(r);
    for (const Part& part : parts) {
        const ValueView v = catalog.root().get(part.key);
        if (!v) continue;
        // A reference to an object the file does not hold is null, and an
        // entry whose value is null is no entry.
        if (const auto ref = v.ref(); ref && ref->num > 0 && !doc.find(ref->num)) continue;
        TextSpan value = v.span();
        if (!part.kept) {
            if (!out.dropped.empty() && out.dropped.back().first == part.what) continue;
            out.dropped.emplace_back(part.what, part.why);
            continue;
        }
        if (part.key == "Names" && !options.keep_attachments) {
            // The names dictionary without its embedded files.
            const TextSpan names = resolved(doc, value, names_tree);
            if (names.empty()) continue;
            auto text = std::make_unique<std::string>("<<");
            bool had_files = false;
            (void)names_tree.parse_top_level(names);
            for (const ValueView::Entry& e : names_tree.root().entries()) {
                if (e.name() == "EmbeddedFiles") {
                    had_files = true;
                    continue;
                }
                *text += ' ';
                text->append(as_view(names.buf, e.key.span().from, e.value.span().to));
            }
            *text += " >>";
            if (had_files) out.dropped.emplace_back("attachments", off);
            value = TextSpan{as_bytes(*text), 0, ssize(as_bytes(*text))};
            out.made.push_back(std::move(text));
        }
        out.entries.emplace_back(part.key, value);
        out.roots.push_back(value);
    }
    if (out.info_num > 0) {
        auto text = std::make_unique<std::string>(fmt_ld(out.info_num) + " 0 R");
        out.roots.push_back(TextSpan{as_bytes(*text), 0, ssize(as_bytes(*text))});
        out.made.push_back(std::move(text));
    }
    return out;
}

}  // namespace vellix
