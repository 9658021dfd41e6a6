// Gathering a page's /Contents (one stream, an array of streams, or a stream
// written right after a dictionary) into the data of its form.
#include "write/content.h"

#include <unordered_map>
#include <vector>

#include "lex/dict.h"
#include "lex/reference.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/decoded_stream.h"
#include "load/dict_walk.h"
#include "load/object_text.h"
#include "write/stream_filter.h"

namespace vellix {
namespace {

// A page's joined content may not grow past the decoder's own ceiling, so
// an array that names one big stream many times cannot exhaust memory.
constexpr std::uint64_t kMaxGathered = std::uint64_t{1} << 30;

// One stream of a page, decoded or kept as stored. Kept-encoded data carries
// the entries the form needs for viewers to decode it.
PageContent single_stream(ObjCache& cache, const ObjEntry& e, ByteBuf& scratch,
                          const DecodedStreams* known, bool keep_stored) {
    const PdfDoc& doc = cache.doc();
    PageContent out;
    const auto filter = stream_filter(cache, e);
    if (!filter) return out;
    const StreamCoding coding =
        keep_stored && filter->coding == StreamCoding::Flate ? StreamCoding::Other : filter->coding;
    switch (coding) {
        case StreamCoding::Plain:
            out.data = stream_data(doc, e);
            break;
        case StreamCoding::Flate:
            if (const auto seen = known ? known->find(e.num) : std::nullopt) {
                out.data = Bytes(known->output().data() + seen->first,
                                 static_cast<std::size_t>(seen->second));
                out.output_off = static_cast<std::int64_t>(seen->first);
            } else if (auto d = decoded_stream(doc, e, scratch)) {
                out.data = *d;
                out.decoded_num = e.num;
            }
            break;
        case StreamCoding::Other:
            out.data = stream_data(doc, e);
            if (out.data.empty()) break;
            out.filter_entries = " /Filter " + filter->filter;
            if (!filter->decode_parms.empty())
                out.filter_entries += " /DecodeParms " + filter->decode_parms;
            break;
    }
    return out;
}

// Content that would pass kMaxGathered: dropping the rest would leave a
// page that looks whole but lacks part of its drawing.
PageContent cut_content() {
    PageContent out;
    out.cut = true;
    return out;
}

// The streams of an array, decoded and joined with one line feed between
// them: every stream boundary is a token boundary, and back to back the
// last token of one would fuse with the first of the next.
PageContent stream_array(ObjCache& cache, const ValueView& arr, ByteBuf& scratch,
                         const DecodedStreams* known, bool keep_stored) {
    const PdfDoc& doc = cache.doc();
    std::vector<const ObjEntry*> elems;
    for (const ValueView item : arr.items()) {
        const auto r = item.ref();
        if (const ObjEntry* e = r && r->num > 0 ? doc.find(r->num) : nullptr) elems.push_back(e);
    }
    // A lone element is the page's one stream: it may stay encoded.
    if (elems.size() == 1 && elems[0]->is_stream)
        return single_stream(cache, *elems[0], scratch, known, keep_stored);

    struct Piece {
        std::uint64_t off = 0, len = 0;
        bool ok = false;
    };
    std::unordered_map<std::int64_t, Piece> done;  // each stream decoded once
    bool any = false;
    for (const ObjEntry* e : elems) {
        if (!e->is_stream) continue;
        const auto seen = done.find(e->num);
        if (seen != done.end() && !seen->second.ok) continue;
        const std::uint64_t before = scratch.len();
        if (any) scratch.append("\n", 1);
        const std::uint64_t start = scratch.len();
        Piece p;
        if (seen != done.end()) {
            p = seen->second;
            if (start + p.len > kMaxGathered) return cut_content();
            scratch.reserve(p.len);
            if (scratch.data() != nullptr) scratch.append(scratch.data() + p.off, p.len);
        } else {
            const auto filter = stream_filter(cache, *e);
            if (filter && filter->coding == StreamCoding::Plain) {
                const Bytes d = stream_data(doc, *e);
                if (start + d.size() > kMaxGathered) return cut_content();
                if (!d.empty()) {
                    scratch.append(d.data(), d.size());
                    p = Piece{start, d.size(), true};
                }
            } else if (filter && filter->coding == StreamCoding::Flate) {
                if (auto d = decoded_stream(doc, *e, scratch)) {
                    // Inflated data lands in scratch itself; stored data
                    // (no filter after all) comes back as a view.
                    if (scratch.len() == start && !d->empty()) scratch.append(d->data(), d->size());
                    p = Piece{start, scratch.len() - start, true};
                }
            }
            // Any other filter inside an array is skipped: decoding the
            // other standard filters is later work.
            done.emplace(e->num, p);
        }
        if (scratch.failed()) return PageContent{};
        if (!p.ok) {
            scratch.set_len(before);
            continue;
        }
        any = true;
        if (scratch.len() > kMaxGathered) return cut_content();
    }
    PageContent out;
    if (any && scratch.data() != nullptr) out.data = Bytes(scratch.data(), scratch.len());
    out.joined = true;
    return out;
}

// "/Contents << .. >> stream .." inside the page dictionary itself: the data
// is taken exactly as stored.
PageContent inline_stream(const PdfDoc& doc, Bytes buf, std::int64_t dict_pos, std::int64_t to) {
    PageContent out;
    const std::int64_t kw = stream_kw_after(buf, dict_pos);
    if (kw < 0 || kw + 6 > to) return out;
    std::int64_t length = -1, ref = -1;
    parse_length(buf, dict_pos, kw, length, ref);
    if (length < 0 && ref > 0) {
        const ObjEntry* e = doc.find(ref);
        if (e == nullptr || e->is_stream || e->in_objstm) return out;
        const TextSpan body = object_body(doc, *e);
        if (body.empty()) return out;
        std::int64_t pos = body.from;
        length = parse_int_at(body.buf, pos);
    }
    if (length < 0) return out;
    std::int64_t start = kw + 7;
    if (kw + 6 == to) {
        start = to;
    } else if (kw + 7 < to && buf[static_cast<std::size_t>(kw + 6)] == '\r' &&
               buf[static_cast<std::size_t>(kw + 7)] == '\n') {
        start = kw + 8;
    }
    if (start > to || length > to - start) return out;
    out.data = buf.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    return out;
}

}  // namespace

void DecodedStreams::remember(const PageContent& content, std::uint64_t off) {
    if (content.decoded_num >= 0) at_.try_emplace(content.decoded_num, off, content.data.size());
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> DecodedStreams::find(
    std::int64_t num) const {
    const auto it = at_.find(num);
    if (it == at_.end() || out_.data() == nullptr) return std::nullopt;
    return it->second;
}

PageContent gather_page_content(ObjCache& cache, const ObjEntry& page, ByteBuf& scratch,
                                const DecodedStreams* known, bool keep_stored) {
    const PdfDoc& doc = cache.doc();
    const TextSpan r = dict_range(doc, page);
    const ValueView v = cache.get(page, "Contents");
    if (v.is_array()) return stream_array(cache, cache.read(v.span()), scratch, known, keep_stored);
    if (v.is_dict()) return inline_stream(doc, r.buf, v.span().from, r.to);
    const auto ref = v.ref();  // or a bare number standing for one
    const std::int64_t num = ref ? ref->num : referenced_number(v.span());
    const ObjEntry* e = num > 0 ? doc.find(num) : nullptr;
    if (e == nullptr) return {};
    if (e->is_stream) return single_stream(cache, *e, scratch, known, keep_stored);
    // An array kept in an object of its own is as good as a direct one.
    const ValueView arr = cache.read(cache.body(*e));
    if (!arr.is_array()) return {};
    return stream_array(cache, arr, scratch, known, keep_stored);
}

}  // namespace vellix
