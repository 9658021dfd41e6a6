// Classifying a stream's filter and writing its filter values without references.
#include "write/stream_filter.h"

#include <optional>

#include "lex/ref_scan.h"
#include "lex/token.h"
#include "lex/value.h"
#include "load/object_text.h"

namespace vellix {
namespace {

// Filter values are a name or a short array and parameters a small
// dictionary; anything nested deeper or longer than this is not trusted.
constexpr int kMaxResolveDepth = 4;
constexpr std::size_t kMaxResolvedLen = 4096;

bool resolve_into(const PdfDoc& doc, const TextSpan& value, int depth, std::string& out) {
    if (depth > kMaxResolveDepth) return false;
    bool ok = true;
    std::int64_t copied = value.from;
    for_each_ref(value, [&](const TextRef& r) {
        if (!ok) return;
        out.append(as_view(value.buf, copied, r.span.from));
        copied = r.span.to;
        const ObjEntry* e = doc.find(r.num);
        if (e == nullptr || e->is_stream) {
            out.append("null");
            return;
        }
        const TextSpan body = object_body(doc, *e);
        const ParseResult v = value_extent(body.buf, body.from, body.to);
        if (v.status == ParseStatus::None) {
            out.append("null");
            return;
        }
        if (!v.ok()) {  // cut short: what it held is unknowable
            ok = false;
            return;
        }
        ok = resolve_into(doc, TextSpan{body.buf, v.start, v.end}, depth + 1, out);
        if (out.size() > kMaxResolvedLen) ok = false;
    });
    if (!ok) return false;
    out.append(as_view(value.buf, copied, value.to));
    return out.size() <= kMaxResolvedLen;
}

bool is_null(std::string_view v) {
    return v.empty() || v == "null";
}

// "/FlateDecode" or "[/FlateDecode]", white-space aside.
bool names_flate_only(std::string_view v) {
    const Bytes b = as_bytes(v);
    const std::int64_t end = ssize(b);
    Token t = next_token(b, 0, end);
    const bool in_array = t.kind == TokKind::ArrOpen;
    if (in_array) t = next_token(b, t.end, end);
    if (t.kind != TokKind::Name || as_view(b, t.start, t.end) != "/FlateDecode") return false;
    t = next_token(b, t.end, end);
    if (in_array) {
        if (t.kind != TokKind::ArrClose) return false;
        t = next_token(b, t.end, end);
    }
    return t.kind == TokKind::End;
}

bool is_empty_array(std::string_view v) {
    const Bytes b = as_bytes(v);
    const Token t = next_token(b, 0, ssize(b));
    return t.kind == TokKind::ArrOpen && next_token(b, t.end, ssize(b)).kind == TokKind::ArrClose;
}

}  // namespace

std::optional<std::string> resolve_direct(const PdfDoc& doc, const TextSpan& value) {
    std::string out;
    if (!resolve_into(doc, value, 0, out)) return std::nullopt;
    return out;
}

std::optional<StreamFilter> stream_filter(ObjCache& cache, const ObjEntry& e) {
    const PdfDoc& doc = cache.doc();
    // The stream's dictionary, usable when it closes before the stream
    // keyword (as stream_dict has it). Each stream is filtered once for
    // each page that names it: nothing of it is kept.
    if (e.in_objstm || e.dict_off < 0) return std::nullopt;
    const Bytes img = doc.image();
    const std::int64_t to = e.stream_kw_off > e.dict_off ? e.stream_kw_off : ssize(img);
    const TextSpan dict_text{img, e.dict_off, to};
    const ValueView dict = cache.read_once(dict_text);
    if (!dict.is_dict() || !dict.closed()) return std::nullopt;
    StreamFilter f;
    // A value cut short by the dictionary's end would carry that end into
    // the form that copies it.
    const ValueView fv = dict.get("Filter");
    const ValueView pv = dict.get("DecodeParms");
    if ((fv && !fv.closed()) || (pv && !pv.closed())) return std::nullopt;
    if (fv) {
        auto text = resolve_direct(doc, fv.span());
        if (!text) return std::nullopt;
        f.filter = std::move(*text);
    }
    if (pv) {
        auto text = resolve_direct(doc, pv.span());
        if (!text) return std::nullopt;
        if (!is_null(*text)) f.decode_parms = std::move(*text);
    }
    if (is_null(f.filter) || is_empty_array(f.filter)) {
        f.filter.clear();
        f.decode_parms.clear();
        f.coding = StreamCoding::Plain;
    } else if (names_flate_only(f.filter) && f.decode_parms.empty()) {
        f.coding = StreamCoding::Flate;
    } else {
        f.coding = StreamCoding::Other;
    }
    return f;
}

}  // namespace vellix
