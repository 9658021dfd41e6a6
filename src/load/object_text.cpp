// Where the parts of an object's text lie: ranges, header end, body value,
// stream dictionary and data.
#include "load/object_text.h"

#include "lex/tokens.h"
#include "lex/value.h"

namespace vellix {
namespace {

TextSpan member_range(const ObjEntry& e) {
    if (!e.text || e.text_len <= 0) return {};
    return {Bytes(e.text, static_cast<std::size_t>(e.text_len)), 0, e.text_len};
}

// The first value in t, cut short or not; empty when there is none.
TextSpan first_value(const TextSpan& t) {
    const ParseResult v = value_extent(t.buf, t.from, t.to);
    return v.status == ParseStatus::None ? TextSpan{} : TextSpan{t.buf, v.start, v.end};
}

// An object is one value: what follows it before endobj is junk, or the
// header of a next object whose own endobj went missing.
TextSpan one_value(const TextSpan& t) {
    const TextSpan v = first_value(t);
    return v.empty() ? t : v;
}

// The dictionary that opens at the first token in t, when it closes there.
TextSpan whole_dict(const TextSpan& t) {
    const Token open = next_token(t.buf, t.from, t.to);
    if (open.kind != TokKind::DictOpen) return {};
    const ParseResult v = value_extent(t.buf, open, t.to);
    return v.ok() ? TextSpan{t.buf, v.start, v.end} : TextSpan{};
}

}  // namespace

TextSpan dict_range(const PdfDoc& doc, const ObjEntry& e) {
    if (e.in_objstm) return member_range(e);
    if (e.dict_off < 0) return {};
    const std::int64_t to = e.stream_kw_off > 0 ? e.stream_kw_off
                            : e.endobj_off > 0  ? e.endobj_off
                                                : doc.len;
    return {doc.image(), e.dict_off, to};
}

TextSpan body_range(const PdfDoc& doc, const ObjEntry& e) {
    if (e.in_objstm) return member_range(e);
    if (e.dict_off < 0) return {};
    return {doc.image(), e.dict_off, e.endobj_off > 0 ? e.endobj_off : doc.len};
}

std::int64_t header_end(const PdfDoc& doc, const ObjEntry& e) {
    const Bytes img = doc.image();
    const std::int64_t len = ssize(img);
    if (e.in_objstm || e.hdr_off < 0 || e.hdr_off >= len) return -1;
    std::int64_t pos = e.hdr_off;
    if (parse_int_at(img, pos) < 0) return -1;
    pos = skip_ws(img, pos, len);
    if (pos < len && is_digit(img[static_cast<std::size_t>(pos)])) {
        parse_int_at(img, pos);
        pos = skip_ws(img, pos, len);
    }
    if (kw_at(img, pos, "obj")) pos = skip_ws(img, pos + 3, len);
    return pos;
}

TextSpan object_body(const PdfDoc& doc, const ObjEntry& e) {
    if (e.in_objstm) {
        const TextSpan text = member_range(e);
        return text.empty() ? text : one_value(text);
    }
    const std::int64_t pos = header_end(doc, e);
    if (pos < 0) return {};
    const Bytes img = doc.image();
    const std::int64_t len = ssize(img);
    if (e.endobj_off > pos && e.endobj_off <= len)
        return one_value(TextSpan{img, pos, e.endobj_off});
    // No endobj: take the one value that starts the body, nothing after it.
    return first_value(TextSpan{img, pos, len});
}

// An object whose endobj went missing runs on to the next endobj in the file,
// so a value left open takes in the next object's header and body. Copied as
// it stands, that header would sit inside the output's object and the output
// would no longer load; what the open value was meant to hold is unknowable,
// so it is not used at all. A value that closes is the same span as before.
TextSpan complete_body(const PdfDoc& doc, const ObjEntry& e) {
    const TextSpan body = object_body(doc, e);
    if (body.empty()) return body;
    const ParseResult v = value_extent(body.buf, body.from, body.to);
    return v.ok() ? body : TextSpan{};
}

TextSpan stream_dict(const PdfDoc& doc, const ObjEntry& e) {
    const Bytes img = doc.image();
    if (e.in_objstm || e.dict_off < 0) return {};
    // Up to the stream keyword only: a dictionary that does not close before
    // it is unusable, whatever follows.
    const std::int64_t to = e.stream_kw_off > e.dict_off ? e.stream_kw_off : ssize(img);
    return whole_dict(TextSpan{img, e.dict_off, to});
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
        return body.empty() ? body : whole_dict(body);
    }
    return whole_dict(dict_range(doc, e));
}

std::optional<std::int64_t> leading_integer(const TextSpan& value) {
    if (value.empty()) return std::nullopt;
    std::int64_t pos = value.from;
    const std::int64_t v = parse_int_at(value.buf.first(static_cast<std::size_t>(value.to)), pos);
    if (pos == value.from) return std::nullopt;
    return v;
}

}  // namespace vellix
