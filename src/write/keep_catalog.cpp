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
#include "load/object_text.h"

namespace vellix {
namespace {

// References followed to reach a dictionary; a loop ends here.
constexpr int kMaxHops = 8;

// The value's text with references to non-stream objects followed, while it
// is one reference.
TextSpan resolved(const PdfDoc& doc, TextSpan v, ValueTree& tree) {
    for (int hop = 0; hop < kMaxHops; ++hop) {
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

}  // namespace

TextSpan find_trailer_entry(const PdfDoc& doc, std::string_view key) {
    const Bytes b = doc.image();
    std::int64_t best_pos = -1;
    TextSpan found;
    ValueTree tree;
    // d starts a trailer dictionary, which counts when it closes.
    const auto consider = [&](const TextSpan& d) {
        if (!tree.parse_top_level(d).ok()) return;
        const ValueView v = tree.root().get(key);
        if (v && d.from > best_pos) {
            best_pos = d.from;
            found = v.span();
        }
    };
    // Trailers lie between objects: the search passes over stream data
    // (which in an image-heavy file is nearly all of it), one gap at a time.
    std::vector<std::pair<std::int64_t, std::int64_t>> data;
    for (const ObjEntry& e : doc.objs)
        if (e.is_stream && !e.in_objstm && e.data_off >= 0 && e.data_end > e.data_off)
            data.emplace_back(e.data_off, e.data_end);
    std::sort(data.begin(), data.end());
    data.emplace_back(ssize(b), ssize(b));
    std::int64_t from = 0;
    for (const auto& [data_from, data_to] : data) {
        const Bytes gap = b.first(static_cast<std::size_t>(std::clamp(data_from, from, ssize(b))));
        for (std::int64_t at = find_kw(gap, from, "trailer"); at >= 0;
             at = find_kw(gap, at + 7, "trailer")) {
            // A keyword at the gap's end must end there in the file too.
            if (at + 7 < ssize(b) && is_alnum(b[static_cast<std::size_t>(at + 7)])) continue;
            const Token t = next_token(b, at + 7, ssize(b));
            if (t.kind == TokKind::DictOpen) consider(TextSpan{b, t.start, ssize(b)});
        }
        from = std::max(from, data_to);
    }
    for (const ObjEntry& e : doc.objs) {
        if (!e.is_stream || e.in_objstm) continue;
        // Only a dictionary whose text names /XRef can say it is one.
        const TextSpan r = dict_range(doc, e);
        if (search_bytes(r.buf, r.from, r.to, "/XRef") < 0) continue;
        const TextSpan d = stream_dict(doc, e);
        if (!d.empty() && find_own_entry(d, "Type", tree).view() == "/XRef") consider(d);
    }
    return found;
}

namespace {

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
