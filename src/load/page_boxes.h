// Page boxes: reading a usable /CropBox or /MediaBox array from one object's
// dictionary, and choosing a page's box among its own and its ancestors'.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lex/span.h"
#include "load/doc.h"

namespace vellix {

struct Box {
    double x0 = 0, y0 = 0, width = 0, height = 0;
};

// The boxes a page may carry; crop is the visible one.
enum class PageBoxKind { crop, media, trim, bleed, art };

// The default when neither the page nor an ancestor has a usable box.
inline constexpr Box kDefaultBox = {0, 0, 595, 842};

// The box a value of a dictionary gives when it is usable: four numbers whose
// extents are both positive (and finite), written as an array or as a
// reference to an object holding one. range is the dictionary range the value
// stands in: an array is read up to its end.
std::optional<Box> box_value(const PdfDoc& doc, const TextSpan& range, const TextSpan& value);

// The box of the own entry key ("CropBox", "MediaBox"...) of the object's
// dictionary range.
std::optional<Box> read_box(const PdfDoc& doc, const ObjEntry& e, std::string_view key);

// The page's box: its crop box (its own, else the nearest ancestor's)
// clipped to its media box (its own, else the nearest ancestor's), as viewers
// show it; the media box when there is no crop box or the two do not meet;
// the crop box as it stands when there is no media box; else the default.
Box choose_box(const std::optional<Box>& own_crop, const std::optional<Box>& up_crop,
               const std::optional<Box>& own_media, const std::optional<Box>& up_media);

// A page's entry: its number, rotation (0..359), visible and media boxes as
// chosen, and the ancestor whose resources it uses (-1 for none).
PageInfo page_info(std::int64_t num, std::int64_t rotate, const Box& shown, const Box& media,
                   std::int64_t resources_owner);

// The page's box of the kind: the visible box and the media box as the loader
// recorded them; a trim, bleed or art box from the page's own dictionary (they
// are not inherited), else the visible box, as readers default them.
Box page_box(const PdfDoc& doc, const PageInfo& info, PageBoxKind kind);

}  // namespace vellix
