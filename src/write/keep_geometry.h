// Geometry of what a kept document carries over, mapped through a page's
// placement matrix: explicit destinations and annotation dictionaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/matrix.h"
#include "lex/editable_value.h"

namespace vellix {

// Annotation flags that change how a viewer places an annotation.
inline constexpr std::uint32_t kFlagNoZoom = 1u << 3;
inline constexpr std::uint32_t kFlagNoRotate = 1u << 4;

struct PageGeometry {
    Matrix m;                   // input page space to new page space
    std::int64_t rotation = 0;  // the input page's effective rotation, 0..359
    double scale = 1;           // the uniform scale within m
    Rect box;                   // the placed box in the input page's space; empty when unknown
};

// [x0 y0 x1 y1] of r, as written anew.
EditableValue rect_value(const Rect& r);

// [page /Kind ...]: an array whose first item is a reference and whose second
// names a destination kind.
bool is_explicit_destination(const EditableValue& v);

// Maps the destination's coordinates onto the new page: XYZ left and top,
// FitH and FitBH top, FitV and FitBV left, the FitR rectangle. When the page
// turns by a quarter, FitH becomes FitV and the other way round, and XYZ's
// left comes from its top. Zoom stays. The page reference is left as it is.
void map_destination(EditableValue& dest, const PageGeometry& g);

// Maps an annotation dictionary's geometry: /Rect to the bounding box of the
// mapped rectangle, every point of /QuadPoints, /L, /Vertices, /InkList and
// /CL, the /RD insets, border widths and dashes scaled, /MK /R turned with
// the page. A NoRotate annotation on a turned page, or a NoZoom one on a
// scaled page, keeps the upper-left corner of its /Rect in the page's own
// space (x1, y2) where the viewer showed it, and its own size. True when its appearance must be
// turned with the page.
bool map_annotation(EditableValue& annot, const PageGeometry& g);

// The text of a /DA string ("(/Helv 12 Tf 0 g)") with the size before its
// last Tf multiplied by s; nothing when it has none, or a size of 0 (auto).
std::optional<std::string> scaled_font_size(std::string_view da, double s);

}  // namespace vellix
