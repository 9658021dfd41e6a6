// Page placement: where and how large each input page lands on its new page.
#include "write/placement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "base/error.h"
#include "base/format_number.h"
#include "load/page_rotation.h"
#include "write/placement_matrix.h"

namespace vellix {
namespace {

// fmt_f prints magnitudes of 10^15 and more with all their digits and cuts
// the text at 63 characters; below this bound no number is ever cut.
constexpr double kMaxPrintable = 1e50;

bool printable(double v) {
    return std::isfinite(v) && std::fabs(v) < kMaxPrintable;
}

struct PaperSides {
    double width, height;
};

// The target turned as the orientation asks, for a page of ew x eh as shown.
PaperSides orient_paper(double w, double h, double ew, double eh, PaperOrientation o) {
    const double shorter = w < h ? w : h, longer = w < h ? h : w;
    switch (o) {
        case PaperOrientation::as_given:
            break;
        case PaperOrientation::portrait:
            return {shorter, longer};
        case PaperOrientation::landscape:
            return {longer, shorter};
        case PaperOrientation::automatic:
            if (ew > eh) return {longer, shorter};
            if (ew < eh) return {shorter, longer};
            break;
    }
    return {w, h};
}

// Where the anchor puts the page in the spare room, per axis: 0 at the left
// or bottom, 1 at the right or top; in the order of PageAnchor.
struct AnchorFractions {
    double x, y;
};
constexpr AnchorFractions kAnchorFractions[] = {
    {0.5, 0.5},  // center
    {0.5, 1},    // top
    {0.5, 0},    // bottom
    {0, 0.5},    // left
    {1, 0.5},    // right
    {0, 1},      // top_left
    {1, 1},      // top_right
    {0, 0},      // bottom_left
    {1, 0},      // bottom_right
};
static_assert(std::size(kAnchorFractions) ==
              static_cast<std::size_t>(PageAnchor::bottom_right) + 1);

// Nine decimals: a scale error below 5e-10 moves no page side of the
// printable range by a hundredth of a point.
constexpr int kFineDecimals = 9;

std::size_t put_fine(char* out, double v) {
    if (std::fabs(v) >= 1e15 || v == std::trunc(v)) return put_f(out, v);
    char wide[kNumberMax + 16];
    const auto r =
        std::to_chars(wide, wide + sizeof wide, v, std::chars_format::fixed, kFineDecimals);
    if (r.ec != std::errc()) return put_f(out, v);
    std::size_t n = static_cast<std::size_t>(r.ptr - wide);
    while (n > 0 && wide[n - 1] == '0') --n;
    if (n > 0 && wide[n - 1] == '.') --n;
    if (n == 0 || n > kNumberMax || std::string_view(wide, n) == "-0") return put_f(out, 0.0);
    std::memcpy(out, wide, n);
    return n;
}

std::size_t put_placement(char* out, double v, bool fine) {
    return fine ? put_fine(out, v) : put_f(out, v);
}

}  // namespace

std::string placement_number(double v, bool fine) {
    char out[kNumberMax];
    return std::string(out, put_placement(out, v, fine));
}

bool check_scale_target(const PdfDoc& doc, const ScaleTarget& target) {
    if (doc.pages.empty()) {
        set_error(ErrorKind::damaged, UserWords{"the document has no pages"}, "input has no pages");
        return false;
    }
    bool bad = false;
    if (target.mode == ScaleMode::Fit) {
        // NaN passes on purpose: it fails every page later.
        bad = target.width < kMinPageSide || target.height < kMinPageSide ||
              std::isinf(target.width) || std::isinf(target.height);
    } else if (target.mode == ScaleMode::Percent) {
        bad = !(target.factor > 0) || std::isinf(target.factor);
        for (std::size_t i = 0; i < doc.pages.size() && !bad; ++i) {
            const PageInfo& p = doc.pages[i];
            const double shorter = p.width < p.height ? p.width : p.height;
            bad = shorter * target.factor < kMinPageSide;
        }
    } else {
        bad = true;
    }
    if (bad) {
        set_error(ErrorKind::usage, "invalid target dimensions");
        return false;
    }
    return true;
}

std::optional<PagePlacement> place_in_cell(const PageInfo& info, std::int64_t rotation,
                                           const SheetLayout& layout, const SheetSpot& spot,
                                           const ScaleOptions& options, double user_unit) {
    ScaleOptions in_cell = options;
    in_cell.orientation = PaperOrientation::as_given;
    for (double& m : in_cell.margin) m = 0;
    const ScaleTarget cell{ScaleMode::Fit, spot.cell.width, spot.cell.height, 1};
    const std::int64_t turned = (rotation + spot.turn) % 360;
    auto p = place_page(info, turned, cell, in_cell, user_unit);
    if (!p) return std::nullopt;
    p->tx += spot.cell.x;
    p->ty += spot.cell.y;
    p->media_w = layout.width;
    p->media_h = layout.height;
    if (!printable(p->tx) || !printable(p->ty)) return std::nullopt;
    return p;
}

double page_user_unit(ObjCache& cache, const ObjEntry& page, const ScaleOptions& options) {
    if (!options.user_unit) return 1;
    const auto u = cache.get(page, "UserUnit").number();
    return u && *u > 0 && *u <= kMaxUserUnit ? *u : 1;
}

std::optional<PagePlacement> place_page(const PageInfo& info, std::int64_t rotation,
                                        const ScaleTarget& target, const ScaleOptions& options,
                                        double user_unit) {
    PagePlacement p;
    p.rotation = rotation;
    p.fine = options.fine_placement;
    const bool turned = quarter_turn(rotation);
    // The page's extent as shown, in points; the scale found for it is
    // turned into one for the page's own units at the end.
    const double uu = user_unit > 0 && std::isfinite(user_unit) ? user_unit : 1;
    const double unit_w = turned ? info.height : info.width;
    const double unit_h = turned ? info.width : info.height;
    const double ew = unit_w * uu, eh = unit_h * uu;

    // The spare room is split by the anchor; the centre is the calls' own.
    const auto a = static_cast<std::size_t>(options.align);
    const AnchorFractions anchor =
        a < std::size(kAnchorFractions) ? kAnchorFractions[a] : kAnchorFractions[0];
    const double fx = anchor.x, fy = anchor.y;
    const double top = options.margin[0], right = options.margin[1];
    const double bottom = options.margin[2], left = options.margin[3];
    if (target.mode == ScaleMode::Fit) {
        const PaperSides paper =
            orient_paper(target.width, target.height, ew, eh, options.orientation);
        p.media_w = paper.width;
        p.media_h = paper.height;
        const double room_w = p.media_w - left - right;
        const double room_h = p.media_h - top - bottom;
        if (!(room_w > 0) || !(room_h > 0)) return std::nullopt;
        const double sx = room_w / ew;
        const double sy = room_h / eh;
        p.scale = sx < sy ? sx : sy;
        if (options.no_scale || (options.shrink_only && p.scale > 1)) p.scale = 1;
        if (!(p.scale > 0)) return std::nullopt;
    } else {
        p.scale = target.factor;
        p.media_w = ew * target.factor;
        p.media_h = eh * target.factor;
        if (!(p.media_w >= kMinPageSide) || !(p.media_h >= kMinPageSide)) return std::nullopt;
    }

    const double s = p.scale * uu;
    p.scale = s;
    // With no margins this is (media - e * s) * 0.5 exactly, as before.
    const double cx = left + (p.media_w - left - right - unit_w * s) * fx;
    const double cy = bottom + (p.media_h - top - bottom - unit_h * s) * fy;
    switch (rotation) {
        case 90:
            p.tx = cx - info.y0 * s;
            p.ty = cy + info.x0 * s;
            break;
        case 180:
            p.tx = cx + info.x0 * s;
            p.ty = cy + info.y0 * s;
            break;
        case 270:
            p.tx = cx + info.y0 * s;
            p.ty = cy - info.x0 * s;
            break;
        default:
            p.tx = cx - info.x0 * s;
            p.ty = cy - info.y0 * s;
            break;
    }

    // An absurd page box (or one read as infinite) must not reach the file
    // as "inf" or as a cut number.
    const double printed[] = {p.scale,
                              p.tx,
                              p.ty,
                              p.media_w,
                              p.media_h,
                              info.x0,
                              info.y0,
                              info.x0 + info.width,
                              info.y0 + info.height,
                              info.width,
                              info.height};
    for (double v : printed)
        if (!printable(v)) return std::nullopt;
    return p;
}

std::string form_operator(double scale, double tx, double ty, bool fine) {
    // Built in place: every page has one, so no temporary number strings.
    char text[3 * kNumberMax + 32];
    char* p = text;
    const auto put = [&p](std::string_view s) { p = std::copy(s.begin(), s.end(), p); };
    put("q ");
    const std::size_t s_len = put_placement(p, scale, fine);
    const std::string_view s(p, s_len);
    p += s_len;
    put(" 0 0 ");
    put(s);
    *p++ = ' ';
    p += put_placement(p, tx, fine);
    *p++ = ' ';
    p += put_placement(p, ty, fine);
    put(" cm /F0 Do Q\n");
    return std::string(text, p);
}

std::string form_matrix(const PageInfo& info, std::int64_t rotation) {
    if (rotation != 90 && rotation != 180 && rotation != 270) return {};
    return matrix_text(turn_matrix(info, rotation));
}

std::string form_header(const PageInfo& info, std::int64_t rotation, std::uint64_t length,
                        std::string_view extra) {
    char num[kNumberMax];
    std::string out;
    out.reserve(160 + extra.size());
    out += "<< /Type /XObject /Subtype /Form /BBox [";
    out.append(num, put_f(num, info.x0));
    out += ' ';
    out.append(num, put_f(num, info.y0));
    out += ' ';
    out.append(num, put_f(num, info.x0 + info.width));
    out += ' ';
    out.append(num, put_f(num, info.y0 + info.height));
    out += ']';
    // The rotation lives in the form's matrix; the new page carries none.
    if (rotation == 90 || rotation == 180 || rotation == 270) {
        out += " /Matrix [";
        out += form_matrix(info, rotation);
        out += ']';
    }
    out += " /Length ";
    out.append(num, put_ld(num, static_cast<std::int64_t>(length)));
    out += extra;
    out += " >> stream\n";
    return out;
}

}  // namespace vellix
