// The three scaling calls: their argument checks and the target each hands on.
#include <string>

#include "api/calls.h"
#include "api/paper.h"
#include "base/error.h"
#include "base/format_number.h"
#include "load/doc.h"
#include "write/scale_doc.h"

namespace vellix {
namespace {

// The papers of the size codes, in code order.
constexpr const char* kTargetPapers[] = {"A4", "Letter", "A3", "A5", "Legal"};
// Follows the table, so a new paper widens the range check by itself; the message in scale_to_size
// lists the codes by hand and must be extended too.
constexpr int kTargetSizeCount = static_cast<int>(sizeof kTargetPapers / sizeof kTargetPapers[0]);

// Loads in_path and scales it.
bool load_and_scale(const char* in_path, const char* out_path, const ScaleTarget& target) {
    // The document lives only for this call, and scaling starts only once loading has succeeded.
    PdfDoc doc;
    if (!doc_load(in_path, doc)) return false;
    return scale_doc(doc, out_path, target);
}

}  // namespace

bool scale_to_size(const char* in_path, const char* out_path, int target_size) {
    if (!in_path || !out_path) {
        set_error("NULL path argument");
        return false;
    }
    // Must come before the lookup below, since target_size indexes kTargetPapers directly.
    if (target_size < 0 || target_size >= kTargetSizeCount) {
        set_error("target_size must be 0 (A4), 1 (Letter), 2 (A3), 3 (A5) or 4 (Legal) (got %d)",
                  target_size);
        return false;
    }
    // Sizes come from the shared paper table: code 1 gives "Letter", hence 612 x 792. Each name in
    // kTargetPapers needs an exactly matching row there, because t is dereferenced without a null
    // test.
    const PaperSize* t = find_paper(kTargetPapers[target_size]);
    return load_and_scale(in_path, out_path, {ScaleMode::Fit, t->width_pt, t->height_pt, 1.0});
}

bool scale_percent(const char* in_path, const char* out_path, float percent) {
    if (!in_path || !out_path) {
        set_error("NULL path argument");
        return false;
    }
    const double p = static_cast<double>(percent);
    // Written as a negated comparison so that NaN is refused as well; p <= 0 would be false for
    // NaN and let it through.
    if (!(p > 0)) {
        set_error("percent must be > 0 (got %s)", fmt_g(p).c_str());
        return false;
    }
    // Widened first, divided in double: 33.3f gives 33.299999237060546875 / 100.
    return load_and_scale(in_path, out_path, {ScaleMode::Percent, 0.0, 0.0, p / 100.0});
}

bool scale_custom(const char* in_path, const char* out_path, float width_pt, float height_pt) {
    if (!in_path || !out_path) {
        set_error("NULL path argument");
        return false;
    }
    const double w = static_cast<double>(width_pt);
    const double h = static_cast<double>(height_pt);
    if (!(w > 0) || !(h > 0)) {
        set_error("width_pt and height_pt must both be > 0 (got %s x %s)", fmt_g(w).c_str(),
                  fmt_g(h).c_str());
        return false;
    }
    // A positive size that is still no page (an infinite side among them):
    // refused before the file is read.
    if (w < kMinTargetSidePt || h < kMinTargetSidePt || w > kMaxTargetSidePt ||
        h > kMaxTargetSidePt) {
        set_error("invalid target dimensions");
        return false;
    }
    return load_and_scale(in_path, out_path, {ScaleMode::Fit, w, h, 1.0});
}

}  // namespace vellix
