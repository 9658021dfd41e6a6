// Extents of object bodies, stream dictionaries and stream data.
#include "write/obj_text.h"

#include "lex/tokens.h"

namespace vellix {
namespace {

// An object is one value: what follows it before endobj is junk, or the
// header of a next object whose own endobj went missing.
TextSpan one_value(const TextSpan& t) {
    const Span v = value_at(t.buf, t.from, t.to);
    return v.found() ? TextSpan{t.buf, v.start, v.end} : t;
}

}  // namespace

TextSpan object_body(const PdfDoc& doc, const ObjEntry& e) {
    if (e.in_objstm) {
        if (e.text == nullptr || e.text_len <= 0) return {};
        return one_value(
            TextSpan{Bytes(e.text, static_cast<std::size_t>(e.text_len)), 0, e.text_len});
    }
    const Bytes img = doc.image();
    const std::int64_t len = ssize(img);
    if (e.hdr_off < 0 || e.hdr_off >= len) return {};
    std::int64_t pos = e.hdr_off;
    if (parse_int_at(img, pos) < 0) return {};
    pos = skip_ws(img, pos, len);
    if (pos < len && is_digit(img[static_cast<std::size_t>(pos)])) {
        parse_int_at(img, pos);
        pos = skip_ws(img, pos, len);
    }
    if (kw_at(img, pos, "obj")) pos = skip_ws(img, pos + 3, len);
    if (e.endobj_off > pos && e.endobj_off <= len)
        return one_value(TextSpan{img, pos, e.endobj_off});
    // No endobj: take the one value that starts the body, nothing after it.
    const Span v = value_at(img, pos, len);
    return v.found() ? TextSpan{img, v.start, v.end} : TextSpan{};
}

// An object whose endobj went missing runs on to the next endobj in the file,
// so a value left open takes in the next object's header and body. Copied as
// it stands, that header would sit inside the output's object and the output
// would no longer load; what the open value was meant to hold is unknowable,
// so it is not used at all. A value that closes is the same span as before.
TextSpan complete_body(const PdfDoc& doc, const ObjEntry& e) {
    const TextSpan body = object_body(doc, e);
    if (body.empty()) return body;
    const Span v = closed_value_at(body.buf, body.from, body.to);
    return v.found() ? body : TextSpan{};
}

TextSpan stream_dict(const PdfDoc& doc, const ObjEntry& e) {
    const Bytes img = doc.image();
    if (e.in_objstm || e.dict_off < 0) return {};
    const std::int64_t to = e.stream_kw_off > e.dict_off ? e.stream_kw_off : ssize(img);
    const Span s = dict_at(img, e.dict_off, to);
    return s.found() ? TextSpan{img, s.start, s.end} : TextSpan{};
}

Bytes stream_data(const PdfDoc& doc, const ObjEntry& e) {
    const Bytes img = doc.image();
    if (!e.is_stream || e.in_objstm) return {};
    if (e.data_off < 0 || e.data_end <= e.data_off || e.data_end > ssize(img)) return {};
    return img.subspan(static_cast<std::size_t>(e.data_off),
                       static_cast<std::size_t>(e.data_end - e.data_off));
}

TextSpan object_dict(const PdfDoc& doc, const ObjEntry& e) {
    if (e.in_objstm) {
        const TextSpan body = object_body(doc, e);
        if (body.empty()) return {};
        const Span s = dict_at(body.buf, body.from, body.to);
        return s.found() ? TextSpan{body.buf, s.start, s.end} : TextSpan{};
    }
    if (e.dict_off < 0) return {};
    const Bytes img = doc.image();
    std::int64_t to = ssize(img);
    if (e.stream_kw_off > e.dict_off) {
        to = e.stream_kw_off;
    } else if (e.endobj_off > e.dict_off) {
        to = e.endobj_off;
    }
    const Span s = dict_at(img, e.dict_off, to);
    return s.found() ? TextSpan{img, s.start, s.end} : TextSpan{};
}

}  // namespace vellix
