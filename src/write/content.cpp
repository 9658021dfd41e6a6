// Gathering a page's /Contents (one stream, an array of streams, or a stream
// written right after a dictionary) into the data of its form, decoding the
// standard filters on the way where the data is joined or taken apart.
#include "write/content.h"

#include <unordered_map>
#include <vector>

#include "inflate/filter_chain.h"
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

std::string stream_label(std::int64_t num) {
    return num > 0 ? "content stream " + std::to_string(num) + " 0 R"
                   : std::string("the content stream in the page dictionary");
}

// Notes how a stream's decoding ended, when it did not end whole.
void note_damage(PageContent& out, std::int64_t num, DecodeEnd end, std::string_view filter) {
    if (end == DecodeEnd::CutShort) {
        out.repaired.push_back(stream_label(num) + " (/" + std::string(filter) +
                               ") cut short: drawn as far as it decodes");
    } else if (end == DecodeEnd::Malformed) {
        out.repaired.push_back(stream_label(num) + " (/" + std::string(filter) +
                               ") damaged: drawn up to the damage");
    }
}

void note_undrawn(PageContent& out, std::int64_t num, std::string_view filter, bool kept) {
    out.undrawn.emplace_back(stream_label(num),
                             filter.empty() ? std::string("its filter values cannot be read")
                                            : "its filter /" + std::string(filter) +
                                                  " is none that page content is decoded through" +
                                                  (kept ? "; copied as stored" : ""));
}

// The steps of a stream whose filter is other than plain Flate; nothing when
// they cannot be read. undecodable names the first step no reader decodes.
std::optional<std::vector<FilterStep>> steps_of(const StreamFilter& f, std::string& undecodable) {
    auto steps = filter_steps(f.filter, f.decode_parms);
    if (!steps) return std::nullopt;
    if (const FilterStep* bad = undecodable_step(*steps)) undecodable = bad->name;
    return steps;
}

// Decodes stored through steps, appended to scratch; the page's notes take
// any damage. False when the data is too large for the gathering.
bool decode_into(PageContent& out, std::int64_t num, const std::vector<FilterStep>& steps,
                 Bytes stored, ByteBuf& scratch) {
    const ChainEnd end = decode_steps(steps, stored, scratch);
    if (end.end == DecodeEnd::TooLarge) {
        out.too_large = true;
        return false;
    }
    note_damage(out, num, end.end, end.at);
    return true;
}

// One stream of a page, decoded or kept as stored. Kept-encoded data carries
// the entries the form needs for viewers to decode it.
PageContent single_stream(ObjCache& cache, const ObjEntry& e, ByteBuf& scratch,
                          DecodedStreams* known, bool keep_stored, bool check_stored) {
    const PdfDoc& doc = cache.doc();
    PageContent out;
    const auto filter = stream_filter(cache, e);
    if (!filter) return out;
    StreamCoding coding = filter->coding;
    if (keep_stored && coding == StreamCoding::Flate) {
        coding = StreamCoding::Other;
        if (check_stored && !(known && known->checked(e.num))) {
            // Kept as stored only when it is whole: a stream cut short is
            // drawn from what decodes, which every reader then shows alike.
            // The check decodes into a buffer of its own: data too large for
            // it stays as stored, as unchecked.
            ByteBuf probe(scratch.limit());
            DecodeEnd end = DecodeEnd::Complete;
            if (const auto d = decoded_stream(doc, e, probe, &end);
                d && end != DecodeEnd::Complete && !probe.failed()) {
                scratch = std::move(probe);
                out.data = Bytes(scratch.data(), scratch.len());
                out.joined = true;
                note_damage(out, e.num, end, "FlateDecode");
                return out;
            }
            if (known) known->note_checked(e.num);
        }
    }
    switch (coding) {
        case StreamCoding::Plain:
            out.data = stream_data(doc, e);
            break;
        case StreamCoding::Flate:
            if (const auto seen = known ? known->find(e.num) : std::nullopt) {
                out.data = Bytes(known->output().data() + seen->first,
                                 static_cast<std::size_t>(seen->second));
                out.output_off = static_cast<std::int64_t>(seen->first);
            } else {
                DecodeEnd end = DecodeEnd::Complete;
                if (auto d = decoded_stream(doc, e, scratch, &end)) {
                    out.data = *d;
                    out.decoded_num = e.num;
                    note_damage(out, e.num, end, "FlateDecode");
                }
            }
            break;
        case StreamCoding::Other: {
            out.data = stream_data(doc, e);
            if (out.data.empty()) break;
            // Viewers decode the standard filters themselves: the stream
            // stays as stored. One they cannot decode draws nothing in the
            // input either, and is named.
            std::string undecodable;
            const auto steps = steps_of(*filter, undecodable);
            if (!steps || !undecodable.empty()) note_undrawn(out, e.num, undecodable, true);
            out.filter_entries = " /Filter " + filter->filter;
            if (!filter->decode_parms.empty())
                out.filter_entries += " /DecodeParms " + filter->decode_parms;
            break;
        }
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

// Appends one stream of an array to scratch, decoded; false when it gives
// nothing to draw (no data, a filter no reader decodes).
bool append_stream(ObjCache& cache, const ObjEntry& e, ByteBuf& scratch, PageContent& out) {
    const PdfDoc& doc = cache.doc();
    const std::uint64_t start = scratch.len();
    const auto filter = stream_filter(cache, e);
    if (!filter) return false;
    if (filter->coding == StreamCoding::Plain) {
        const Bytes d = stream_data(doc, e);
        if (start + d.size() > kMaxGathered) {
            out.cut = true;
            return false;
        }
        if (d.empty()) return false;
        scratch.append(d.data(), d.size());
        return true;
    }
    if (filter->coding == StreamCoding::Flate) {
        DecodeEnd end = DecodeEnd::Complete;
        const auto d = decoded_stream(doc, e, scratch, &end);
        if (!d) return false;
        // Inflated data lands in scratch itself; stored data (no filter
        // after all) comes back as a view.
        if (scratch.len() == start && !d->empty()) scratch.append(d->data(), d->size());
        note_damage(out, e.num, end, "FlateDecode");
        return true;
    }
    std::string undecodable;
    const auto steps = steps_of(*filter, undecodable);
    if (!steps || !undecodable.empty()) {
        note_undrawn(out, e.num, undecodable, false);
        return false;
    }
    const Bytes stored = stream_data(doc, e);
    if (stored.empty()) return false;
    return decode_into(out, e.num, *steps, stored, scratch);
}

// The streams of an array, decoded and joined with one line feed between
// them: every stream boundary is a token boundary, and back to back the
// last token of one would fuse with the first of the next.
PageContent stream_array(ObjCache& cache, const ValueView& arr, ByteBuf& scratch,
                         DecodedStreams* known, bool keep_stored, bool check_stored) {
    const PdfDoc& doc = cache.doc();
    std::vector<const ObjEntry*> elems;
    for (const ValueView item : arr.items()) {
        const auto r = item.ref();
        if (const ObjEntry* e = r && r->num > 0 ? doc.find(r->num) : nullptr) elems.push_back(e);
    }
    // A lone element is the page's one stream: it may stay encoded.
    if (elems.size() == 1 && elems[0]->is_stream)
        return single_stream(cache, *elems[0], scratch, known, keep_stored, check_stored);

    struct Piece {
        std::uint64_t off = 0, len = 0;
        bool ok = false;
    };
    std::unordered_map<std::int64_t, Piece> done;  // each stream decoded once
    PageContent out;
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
            if (append_stream(cache, *e, scratch, out))
                p = Piece{start, scratch.len() - start, true};
            if (out.cut) return cut_content();
            if (out.too_large) {
                PageContent large;
                large.too_large = true;
                return large;
            }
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
    if (any && scratch.data() != nullptr) out.data = Bytes(scratch.data(), scratch.len());
    out.joined = true;
    return out;
}

// "/Contents << .. >> stream .." inside the page dictionary itself: the data
// decoded through the dictionary's filters, if it names any.
PageContent inline_stream(ObjCache& cache, const ValueView& dict, Bytes buf, std::int64_t to,
                          ByteBuf& scratch) {
    const PdfDoc& doc = cache.doc();
    const std::int64_t dict_pos = dict.span().from;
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
    const Bytes stored =
        buf.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    const ValueView fv = dict.get("Filter");
    if (!fv || fv.text() == "null") {
        out.data = stored;
        return out;
    }
    StreamFilter f;
    const ValueView pv = dict.get("DecodeParms");
    const auto ftext = resolve_direct(doc, fv.span());
    const auto ptext = pv ? resolve_direct(doc, pv.span()) : std::optional<std::string>("");
    std::string undecodable;
    std::optional<std::vector<FilterStep>> steps;
    if (ftext && ptext) {
        f.filter = *ftext;
        f.decode_parms = *ptext == "null" ? "" : *ptext;
        steps = steps_of(f, undecodable);
    }
    if (!steps || !undecodable.empty()) {
        note_undrawn(out, 0, undecodable, false);
        return out;
    }
    if (decode_into(out, 0, *steps, stored, scratch) && scratch.data() != nullptr)
        out.data = Bytes(scratch.data(), scratch.len());
    return out;
}

}  // namespace

void DecodedStreams::remember(const PageContent& content, std::uint64_t off) {
    if (reuse_ && content.decoded_num >= 0)
        at_.try_emplace(content.decoded_num, off, content.data.size());
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> DecodedStreams::find(
    std::int64_t num) const {
    const auto it = at_.find(num);
    if (it == at_.end() || out_.data() == nullptr) return std::nullopt;
    return it->second;
}

PageContent gather_page_content(ObjCache& cache, const ObjEntry& page, ByteBuf& scratch,
                                DecodedStreams* known, bool keep_stored, bool check_stored) {
    const PdfDoc& doc = cache.doc();
    const TextSpan r = dict_range(doc, page);
    const ValueView v = cache.get(page, "Contents");
    if (v.is_array())
        return stream_array(cache, cache.read(v.span()), scratch, known, keep_stored, check_stored);
    if (v.is_dict()) return inline_stream(cache, cache.read(v.span()), r.buf, r.to, scratch);
    const auto ref = v.ref();  // or a bare number standing for one
    const std::int64_t num = ref ? ref->num : referenced_number(v.span());
    const ObjEntry* e = num > 0 ? doc.find(num) : nullptr;
    if (e == nullptr) return {};
    if (e->is_stream) return single_stream(cache, *e, scratch, known, keep_stored, check_stored);
    // An array kept in an object of its own is as good as a direct one.
    const ValueView arr = cache.read(cache.body(*e));
    if (!arr.is_array()) return {};
    return stream_array(cache, arr, scratch, known, keep_stored, check_stored);
}

}  // namespace vellix
