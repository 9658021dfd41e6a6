// Page placement: where and how large each input page lands on its new page.
#include "write/placement.h"

#include <cmath>

#include "base/error.h"
#include "base/format_number.h"
#include "load/page_rotation.h"

namespace vellix {
namespace {

// fmt_f prints magnitudes of 10^15 and more with all their digits and cuts
// the text at 63 characters; below this bound no number is ever cut.
constexpr double kMaxPrintable = 1e50;

bool printable(double v) {
    return std::isfinite(v) && std::fabs(v) < kMaxPrintable;
}

}  // namespace

bool check_scale_target(const PdfDoc& doc, const ScaleTarget& target) {
    if (doc.pages.empty()) {
        set_error("input has no pages");
        return false;
    }
    bool bad = false;
    if (target.mode == ScaleMode::Fit) {
        // NaN passes on purpose: it fails every page later.
        bad = target.width <= 0 || target.height <= 0 || std::isinf(target.width) ||
              std::isinf(target.height);
    } else if (target.mode == ScaleMode::Percent) {
        bad = !(target.factor > 0) || std::isinf(target.factor);
    } else {
        bad = true;
    }
    if (bad) {
        set_error("invalid target dimensions");
        return false;
    }
    return true;
}

std::optional<PagePlacement> place_page(const PageInfo& info, std::int64_t rotation,
                                        const ScaleTarget& target) {
    PagePlacement p;
    p.rotation = rotation;
    const bool turned = quarter_turn(rotation);
    const double ew = turned ? info.height : info.width;
    const double eh = turned ? info.width : info.height;

    if (target.mode == ScaleMode::Fit) {
        const double sx = target.width / ew;
        const double sy = target.height / eh;
        p.scale = sx < sy ? sx : sy;
        if (!(p.scale > 0)) return std::nullopt;
        p.media_w = target.width;
        p.media_h = target.height;
    } else {
        p.scale = target.factor;
        p.media_w = ew * target.factor;
        p.media_h = eh * target.factor;
    }

    const double s = p.scale;
    const double cx = (p.media_w - ew * s) * 0.5;
    const double cy = (p.media_h - eh * s) * 0.5;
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

std::string form_operator(double scale, double tx, double ty) {
    const std::string s = fmt_f(scale);
    std::string out = "q ";
    out += s;
    out += " 0 0 ";
    out += s;
    out += ' ';
    out += fmt_f(tx);
    out += ' ';
    out += fmt_f(ty);
    out += " cm /F0 Do Q\n";
    return out;
}

void place_form(ByteBuf& buf, double scale, double tx, double ty) {
    buf_str(buf, form_operator(scale, tx, ty));
}

std::string form_matrix(const PageInfo& info, std::int64_t rotation) {
    switch (rotation) {
        case 90:
            return "0 -1 1 0 0 " + fmt_f(info.width);
        case 180:
            return "-1 0 0 -1 " + fmt_f(info.width) + " " + fmt_f(info.height);
        case 270:
            return "0 1 -1 0 " + fmt_f(info.height) + " 0";
        default:
            return {};
    }
}

std::string form_header(const PageInfo& info, std::int64_t rotation, std::uint64_t length,
                        std::string_view extra) {
    std::string out = "<< /Type /XObject /Subtype /Form /BBox [";
    out += fmt_f(info.x0);
    out += ' ';
    out += fmt_f(info.y0);
    out += ' ';
    out += fmt_f(info.x0 + info.width);
    out += ' ';
    out += fmt_f(info.y0 + info.height);
    out += ']';
    // The rotation lives in the form's matrix; the new page carries none.
    const std::string matrix = form_matrix(info, rotation);
    if (!matrix.empty()) out += " /Matrix [" + matrix + "]";
    out += " /Length ";
    out += fmt_ld(static_cast<std::int64_t>(length));
    out += extra;
    out += " >> stream\n";
    return out;
}

}  // namespace vellix
