// effective_rotation: a page's own /Rotate wins over the inherited one.
#include "load/page_rotation.h"

#include "load/classify.h"

namespace vellix {

std::int64_t effective_rotation(const PdfDoc& doc, const ObjEntry* page, const PageInfo& info) {
    if (info.own_rotate_read) return effective_rotation(info.own_rotate, info);
    return effective_rotation(page ? obj_rotate_own(doc, *page) : std::nullopt, info);
}

std::int64_t effective_rotation(std::optional<std::int64_t> own_rotate, const PageInfo& info) {
    if (own_rotate) return *own_rotate;
    const std::int64_t r = info.rotate % 360;
    return r < 0 ? r + 360 : r;
}

}  // namespace vellix
