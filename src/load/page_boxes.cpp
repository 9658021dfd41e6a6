// Reading box arrays. Numbers need no separator ("0-5" is 0 and -5), any
// other byte is stepped over, and only the first four numbers are looked at.
#include "load/page_boxes.h"

#include <algorithm>
#include <cmath>

#include "lex/dict.h"
#include "lex/reference.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/object_text.h"

namespace vellix {

namespace {

class BoxReader {
  public:
    BoxReader(Bytes buf, std::int64_t to) : buf_(buf), to_(to) {}

    std::uint8_t at(std::int64_t i) const { return buf_[static_cast<std::size_t>(i)]; }

    // A run of digits, optionally a period and more digits; either run may be
    // empty. Ends at the first byte that does not fit or at the range end.
    double number_body(std::int64_t& c) const {
        double v = 0;
        while (c < to_ && is_digit(at(c))) v = v * 10 + (at(c++) - '0');
        if (c < to_ && at(c) == '.') {
            ++c;
            double f = 0.1;
            while (c < to_ && is_digit(at(c))) {
                v += (at(c++) - '0') * f;
                f *= 0.1;
            }
        }
        return v;
    }

    // The occurrence of a box name whose letters end at c.
    std::optional<Box> array_at(std::int64_t c) const {
        c = skip_ws(buf_, c, to_);
        if (c >= to_ || at(c) != '[') return std::nullopt;
        c = skip_ws(buf_, c + 1, to_);
        if (c >= to_) return std::nullopt;
        double v[4] = {0, 0, 0, 0};
        int n = 0;
        for (;;) {
            const std::uint8_t x = at(c);
            if (x == ']') break;
            if (x == '+' || x == '-') {
                ++c;
                const double body = number_body(c);
                v[n++] = x == '-' ? -body : body;
            } else if (is_digit(x) || (x == '.' && c + 1 < to_ && is_digit(at(c + 1)))) {
                // A leading period starts a number, as in PDF syntax: .5 is 0.5.
                v[n++] = number_body(c);
            } else {
                ++c;
            }
            if (c >= to_) break;
            c = skip_ws(buf_, c, to_);
            if (c >= to_ || n == 4) break;
        }
        if (n != 4) return std::nullopt;
        const Box box{v[0], v[1], v[2] - v[0], v[3] - v[1]};
        // A number too long for a double is no box either.
        if (!std::isfinite(box.width) || !std::isfinite(box.height) || !std::isfinite(box.x0) ||
            !std::isfinite(box.y0) || !(box.width > 0) || !(box.height > 0)) {
            return std::nullopt;
        }
        return box;
    }

  private:
    Bytes buf_;
    std::int64_t to_;
};

// A box array held by an object of its own: the body after "N G obj".
std::optional<Box> referenced_box(const PdfDoc& doc, std::int64_t num) {
    const ObjEntry* t = doc.find(num);
    if (!t) return std::nullopt;
    if (t->in_objstm) {
        if (!t->text || t->text_len <= 0) return std::nullopt;
        return BoxReader(Bytes(t->text, static_cast<std::size_t>(t->text_len)), t->text_len)
            .array_at(0);
    }
    if (t->is_stream || t->endobj_off < 0) return std::nullopt;
    const Bytes b = doc.image();
    const auto at = [&](std::int64_t i) { return b[static_cast<std::size_t>(i)]; };
    // The header was found with the "C" white-space between its parts.
    std::int64_t c = t->hdr_off;
    const std::int64_t end = t->endobj_off;
    for (int part = 0; part < 2; ++part) {
        while (c < end && is_digit(at(c))) ++c;
        while (c < end && is_c_space(at(c))) ++c;
    }
    if (!kw_at(b, c, "obj")) return std::nullopt;
    return BoxReader(b, end).array_at(c + 3);
}

}  // namespace

std::optional<Box> box_value(const PdfDoc& doc, const TextSpan& range, const TextSpan& v) {
    if (v.empty()) return std::nullopt;
    if (auto box = BoxReader(range.buf, range.to).array_at(v.from)) return box;
    // Producers also write a box as a reference to an array object.
    if (const auto ref = reference_at(v)) return referenced_box(doc, ref->num);
    return std::nullopt;
}

std::optional<Box> read_box(const PdfDoc& doc, const ObjEntry& e, std::string_view key) {
    const TextSpan r = dict_range(doc, e);
    ValueTree scratch;
    return box_value(doc, r, own_entry_span(r, key, scratch));
}

Box choose_box(const std::optional<Box>& own_crop, const std::optional<Box>& up_crop,
               const std::optional<Box>& own_media, const std::optional<Box>& up_media) {
    const std::optional<Box>& crop = own_crop ? own_crop : up_crop;
    const std::optional<Box>& media = own_media ? own_media : up_media;
    if (!media) return crop ? *crop : kDefaultBox;
    if (!crop) return *media;
    const Box& c = *crop;
    const Box& m = *media;
    const double cx1 = c.x0 + c.width, cy1 = c.y0 + c.height;
    const double mx1 = m.x0 + m.width, my1 = m.y0 + m.height;
    // A crop box inside the media box is kept as read, to the last bit.
    if (c.x0 >= m.x0 && c.y0 >= m.y0 && cx1 <= mx1 && cy1 <= my1) return c;
    const double x0 = std::max(c.x0, m.x0), y0 = std::max(c.y0, m.y0);
    const double x1 = std::min(cx1, mx1), y1 = std::min(cy1, my1);
    // Boxes that do not meet leave no visible area: the crop box is unusable.
    if (!(x1 - x0 > 0) || !(y1 - y0 > 0)) return m;
    return Box{x0, y0, x1 - x0, y1 - y0};
}

Box page_box(const PdfDoc& doc, const PageInfo& info, PageBoxKind kind) {
    const Box visible{info.x0, info.y0, info.width, info.height};
    const char* key = nullptr;
    switch (kind) {
        case PageBoxKind::crop:
            return visible;
        case PageBoxKind::media:
            return {info.media_x0, info.media_y0, info.media_width, info.media_height};
        case PageBoxKind::trim:
            key = "TrimBox";
            break;
        case PageBoxKind::bleed:
            key = "BleedBox";
            break;
        case PageBoxKind::art:
            key = "ArtBox";
            break;
    }
    const ObjEntry* page = doc.find(info.obj_num);
    if (!page) return visible;
    return read_box(doc, *page, key).value_or(visible);
}

PageInfo page_info(std::int64_t num, std::int64_t rotate, const Box& shown, const Box& media,
                   std::int64_t resources_owner) {
    PageInfo p;
    p.obj_num = num;
    p.rotate = rotate;
    p.x0 = shown.x0;
    p.y0 = shown.y0;
    p.width = shown.width;
    p.height = shown.height;
    p.media_x0 = media.x0;
    p.media_y0 = media.y0;
    p.media_width = media.width;
    p.media_height = media.height;
    p.resources_owner = resources_owner;
    return p;
}

}  // namespace vellix
