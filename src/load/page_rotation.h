// A page's effective rotation: its own /Rotate or the one it inherits, as the
// page-size report and the writer both turn the page by it.
#pragma once

#include <cstdint>
#include <optional>

#include "load/doc.h"

namespace vellix {

// The page object's own /Rotate when it has a usable one, else the inherited
// one; 0..359. page may be null (no object for the page): the inherited one.
std::int64_t effective_rotation(const PdfDoc& doc, const ObjEntry* page, const PageInfo& info);

// The same from the page's own /Rotate as obj_rotate_own gives it.
std::int64_t effective_rotation(std::optional<std::int64_t> own_rotate, const PageInfo& info);

// True for a rotation that swaps a page's width and height.
inline bool quarter_turn(std::int64_t rotation) {
    return rotation == 90 || rotation == 270;
}

}  // namespace vellix
