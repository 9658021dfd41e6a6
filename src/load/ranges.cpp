// The two text ranges of an object that searches run over: the dictionary
// range (up to a stream's keyword) and the body range (through its data).
#include "load/doc.h"

namespace vellix {

namespace {

ObjRange member_range(const ObjEntry& e) {
    if (!e.text || e.text_len <= 0) return {};
    return {Bytes(e.text, static_cast<std::size_t>(e.text_len)), 0, e.text_len, true};
}

}  // namespace

ObjRange dict_range(const PdfDoc& doc, const ObjEntry& e) {
    if (e.in_objstm) return member_range(e);
    if (e.dict_off < 0) return {};
    const std::int64_t to = e.stream_kw_off > 0 ? e.stream_kw_off
                            : e.endobj_off > 0  ? e.endobj_off
                                                : doc.len;
    return {doc.image(), e.dict_off, to, true};
}

ObjRange body_range(const PdfDoc& doc, const ObjEntry& e) {
    if (e.in_objstm) return member_range(e);
    if (e.dict_off < 0) return {};
    return {doc.image(), e.dict_off, e.endobj_off > 0 ? e.endobj_off : doc.len, true};
}

}  // namespace vellix
