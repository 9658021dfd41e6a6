// The object index: one entry per object number. A plain file object beats
// every member with its number, the last in list order beats earlier ones,
// object streams themselves are dropped, and so are numbers past the limit.
#include <algorithm>

#include "lex/dict.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/limits.h"
#include "load/num_table.h"
#include "load/steps.h"

namespace vellix {

bool is_object_stream(const PdfDoc& doc, const ObjEntry& e) {
    if (e.in_objstm || !e.is_stream || e.dict_off < 0) return false;
    const std::int64_t end = e.stream_kw_off > 0 ? e.stream_kw_off : doc.len;
    // Most streams do not hold the name at all: their entries are not read.
    if (find_name(doc.image(), e.dict_off, end, "ObjStm") < 0) return false;
    ValueTree scratch;
    return own_entry_span(TextSpan{doc.image(), e.dict_off, end}, "Type", scratch).view() ==
           "/ObjStm";
}

void build_object_index(PdfDoc& doc) {
    const auto& objs = doc.objs;
    std::int64_t top = 0;
    for (const ObjEntry& e : objs) {
        if (e.num <= kMaxObjNum) top = std::max(top, e.num);
    }
    // The last position per number, for file objects and for members apart.
    NumTable file(top, objs.size());
    NumTable member(top, objs.size());
    for (std::size_t i = 0; i < objs.size(); ++i) {
        const ObjEntry& e = objs[i];
        if (e.num > kMaxObjNum) continue;
        const auto pos = static_cast<std::int32_t>(i);
        if (e.in_objstm && !e.held) {
            member.set(e.num, pos);
        } else if (!is_object_stream(doc, e)) {
            file.set(e.num, pos);
        }
    }
    // The winners move to the front in list order: the positions the tables
    // hold are read before anything at or after them is overwritten, and no
    // second list of entries is built.
    auto& list = doc.objs;
    std::size_t kept = 0;
    doc.max_num = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ObjEntry& e = list[i];
        if (e.num > kMaxObjNum) continue;
        const auto pos = static_cast<std::int32_t>(i);
        const bool keep = e.in_objstm && !e.held ? file.get(e.num) < 0 && member.get(e.num) == pos
                                                 : file.get(e.num) == pos;
        if (!keep) continue;
        doc.max_num = std::max(doc.max_num, e.num);
        if (kept != i) list[kept] = e;
        ++kept;
    }
    list.resize(kept);
    doc.by_num.assign(static_cast<std::size_t>(doc.max_num) + 1, -1);
    for (std::size_t i = 0; i < doc.objs.size(); ++i) {
        auto& slot = doc.by_num[static_cast<std::size_t>(doc.objs[i].num)];
        if (slot < 0) slot = static_cast<std::int32_t>(i);
    }
}

}  // namespace vellix
