// Reading what an input claims of itself: the version its header and catalog
// give, the trailer's /ID, and the standards its XMP metadata (or /Info)
// claims; and the XMP rewritten without a claim.
#include "write/doc_standards.h"

#include <algorithm>
#include <utility>

#include "base/bytebuf.h"
#include "base/format_number.h"
#include "lex/byte_search.h"
#include "lex/bytes.h"
#include "lex/string_bytes.h"
#include "lex/token.h"
#include "lex/value.h"
#include "load/decoded_stream.h"
#include "load/object_text.h"
#include "load/trailer.h"
#include "write/keep_catalog.h"

namespace vellix {
namespace {

// The header is looked for this far into the file, as readers do.
constexpr std::int64_t kHeaderWindow = 1024;
// Metadata larger than this is not read for a claim.
constexpr std::uint64_t kMaxXmp = std::uint64_t{16} << 20;

// "d.d" at s as major * 10 + minor, or 0.
int version_at(std::string_view s) {
    if (s.size() < 3 || !is_digit(static_cast<std::uint8_t>(s[0])) || s[1] != '.' ||
        !is_digit(static_cast<std::uint8_t>(s[2])))
        return 0;
    return (s[0] - '0') * 10 + (s[2] - '0');
}

int header_version(const PdfDoc& doc) {
    const Bytes b = doc.image();
    const std::int64_t end = std::min<std::int64_t>(ssize(b), kHeaderWindow);
    const std::int64_t at = search_bytes(b, 0, end, "%PDF-");
    if (at < 0) return 0;
    return version_at(as_view(b, at + 5, std::min<std::int64_t>(ssize(b), at + 8)));
}

// Where the value of the XMP property prefix:name starting at or after from
// lies, as an attribute (name="1") or as an element (<name>1</name>): its
// offset and length.
std::optional<std::pair<std::size_t, std::size_t>> property_at(std::string_view xmp,
                                                               std::string_view qname,
                                                               std::size_t from) {
    for (std::size_t at = xmp.find(qname, from); at != std::string_view::npos;
         at = xmp.find(qname, at + 1)) {
        std::size_t v = at + qname.size();
        if (at > 0 && xmp[at - 1] == '<') {
            if (v >= xmp.size() || xmp[v] != '>') continue;
            const std::size_t end = xmp.find('<', v + 1);
            if (end == std::string_view::npos) return std::nullopt;
            return std::make_pair(v + 1, end - v - 1);
        }
        while (v < xmp.size() && is_pdf_ws(static_cast<std::uint8_t>(xmp[v]))) ++v;
        if (v + 1 >= xmp.size() || xmp[v] != '=') continue;
        ++v;
        while (v < xmp.size() && is_pdf_ws(static_cast<std::uint8_t>(xmp[v]))) ++v;
        if (v >= xmp.size() || (xmp[v] != '"' && xmp[v] != '\'')) continue;
        const std::size_t end = xmp.find(xmp[v], v + 1);
        if (end == std::string_view::npos) return std::nullopt;
        return std::make_pair(v + 1, end - v - 1);
    }
    return std::nullopt;
}

std::string_view xmp_property(std::string_view xmp, std::string_view qname) {
    const auto at = property_at(xmp, qname, 0);
    return at ? xmp.substr(at->first, at->second) : std::string_view();
}

// The object a value refers to, or -1.
std::int64_t ref_of(const ValueView& v) {
    const auto r = v.ref();
    return r && r->num > 0 ? r->num : -1;
}

}  // namespace

std::string version_text(int version) {
    std::string out;
    out += static_cast<char>('0' + version / 10);
    out += '.';
    out += static_cast<char>('0' + version % 10);
    return out;
}

DocStandards read_doc_standards(const PdfDoc& doc) {
    DocStandards out;
    out.version = header_version(doc);
    ValueTree tree;
    const std::int64_t cat_num = doc.catalog_num > 0 ? doc.catalog_num : doc.root_num;
    if (const ObjEntry* cat = doc.find(cat_num)) {
        const TextSpan r = dict_range(doc, *cat);
        if (!r.empty() && tree.parse_top_level(r).ok()) {
            const ValueView v = tree.root().get("Version");
            if (v.is(ValueKind::Name)) {
                out.catalog_version = true;
                out.version = std::max(out.version, version_at(v.name()));
            }
            out.metadata_num = ref_of(tree.root().get("Metadata"));
        }
    }
    if (const TextSpan id = find_trailer_entry(doc, "ID"); !id.empty()) {
        (void)tree.parse_top_level(id);
        if (auto first = string_bytes(tree.root().at(0)); first && !first->empty())
            out.id0 = std::move(*first);
    }
    if (const TextSpan info = find_trailer_entry(doc, "Info"); !info.empty()) {
        (void)tree.parse_top_level(info);
        out.info_num = ref_of(tree.root());
        if (const ObjEntry* e = doc.find(out.info_num)) {
            const TextSpan d = dict_range(doc, *e);
            if (!d.empty() && tree.parse_top_level(d).ok() && tree.root().get("GTS_PDFXVersion"))
                out.pdfx = true;
        }
    }
    if (const ObjEntry* e = doc.find(out.metadata_num); e && e->is_stream) {
        ByteBuf scratch(kMaxXmp);
        if (const auto data = decoded_stream(doc, *e, scratch)) {
            const std::string_view xmp(reinterpret_cast<const char*>(data->data()), data->size());
            const std::string_view part = xmp_property(xmp, "pdfaid:part");
            if (part.size() == 1 && part[0] >= '1' && part[0] <= '9') out.pdfa_part = part[0] - '0';
            const std::string_view level = xmp_property(xmp, "pdfaid:conformance");
            if (level.size() == 1) out.pdfa_conformance = level[0];
            if (!xmp_property(xmp, "pdfxid:GTS_PDFXVersion").empty()) out.pdfx = true;
            if (out.pdfa_part > 0 || out.pdfx) out.xmp = std::string(xmp);
        }
    }
    return out;
}

std::string xmp_with_value(std::string_view xmp, std::string_view qname, std::string_view value) {
    std::string out;
    std::size_t from = 0;
    while (const auto at = property_at(xmp, qname, from)) {
        out.append(xmp.substr(from, at->first - from));
        out.append(value);
        from = at->first + at->second;
    }
    out.append(xmp.substr(from));
    return out;
}

std::string mapped_page_boxes(ObjCache& cache, const ObjEntry& page, const Box& placed,
                              const Matrix& m, bool need_trim) {
    const auto rect = [](const Box& b) {
        return Rect{b.x0, b.y0, b.x0 + b.width, b.y0 + b.height};
    };
    const Rect clip = map_rect(m, rect(placed));
    std::string out;
    const auto add = [&](std::string_view key, const Rect& r) {
        const Rect c{std::max(r.x0, clip.x0), std::max(r.y0, clip.y0), std::min(r.x1, clip.x1),
                     std::min(r.y1, clip.y1)};
        if (!(c.x1 > c.x0 && c.y1 > c.y0)) return false;
        out += " /";
        out += key;
        out += " [" + fmt_f(c.x0) + " " + fmt_f(c.y0) + " " + fmt_f(c.x1) + " " + fmt_f(c.y1) + "]";
        return true;
    };
    bool trim_or_art = false;
    for (const std::string_view key : {"TrimBox", "BleedBox", "ArtBox"})
        if (const ValueView v = cache.get(page, key); v)
            if (const auto b = box_value(cache.doc(), v.span(), v.span()))
                if (add(key, map_rect(m, rect(*b))) && key != "BleedBox") trim_or_art = true;
    if (need_trim && !trim_or_art) add("TrimBox", clip);
    return out;
}

std::string xmp_without(std::string_view xmp, const std::vector<std::string_view>& prefixes) {
    std::string out;
    out.reserve(xmp.size());
    std::size_t i = 0;
    // Whether a prefix:name starts at i; its name's end then.
    const auto qname_end = [&](std::size_t at) -> std::size_t {
        for (std::string_view p : prefixes) {
            if (xmp.substr(at, p.size()) != p || at + p.size() >= xmp.size() ||
                xmp[at + p.size()] != ':')
                continue;
            std::size_t e = at + p.size() + 1;
            while (e < xmp.size() && (is_alnum(static_cast<std::uint8_t>(xmp[e])) ||
                                      xmp[e] == '_' || xmp[e] == '-' || xmp[e] == '.'))
                ++e;
            return e;
        }
        return 0;
    };
    while (i < xmp.size()) {
        const char c = xmp[i];
        if (c == '<' && i + 1 < xmp.size()) {
            if (const std::size_t e = qname_end(i + 1)) {
                // An element: up to "/>" or its closing tag.
                const std::string close = "</" + std::string(xmp.substr(i + 1, e - i - 1)) + ">";
                const std::size_t gt = xmp.find('>', e);
                if (gt != std::string_view::npos && xmp[gt - 1] == '/') {
                    i = gt + 1;
                    continue;
                }
                const std::size_t end = xmp.find(close, e);
                if (end != std::string_view::npos) {
                    i = end + close.size();
                    continue;
                }
            }
        } else if (is_pdf_ws(static_cast<std::uint8_t>(c)) && i + 1 < xmp.size()) {
            if (const std::size_t e = qname_end(i + 1)) {
                // An attribute: name="value".
                std::size_t v = e;
                while (v < xmp.size() && is_pdf_ws(static_cast<std::uint8_t>(xmp[v]))) ++v;
                if (v < xmp.size() && xmp[v] == '=') {
                    ++v;
                    while (v < xmp.size() && is_pdf_ws(static_cast<std::uint8_t>(xmp[v]))) ++v;
                    if (v < xmp.size() && (xmp[v] == '"' || xmp[v] == '\'')) {
                        const std::size_t end = xmp.find(xmp[v], v + 1);
                        if (end != std::string_view::npos) {
                            i = end + 1;
                            continue;
                        }
                    }
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace vellix
