// scale: every page by one percentage, refused for a file where that would
// make a page smaller or larger than any viewer shows.
#include "base/format_number.h"
#include "commands.h"
#include "load/page_boxes.h"
#include "units.h"
#include "write_batch.h"

namespace vellix::cli {

int run_scale(const Options& o) {
    const double factor = *o.percent / 100.0;
    const ScaleTarget target{ScaleMode::Percent, 0.0, 0.0, factor};
    return run_writing(o, [&](const PdfDoc& doc) {
        TargetChoice c{target, {}};
        for (std::size_t i = 0; i < doc.pages.size(); ++i) {
            const Box b = page_box(doc, doc.pages[i], o.scale.box);
            const double shorter = std::min(b.width, b.height) * factor;
            const double longer = std::max(b.width, b.height) * factor;
            if (shorter >= kMinSidePt && longer <= kMaxSidePt) continue;
            c.error = plain_number(*o.percent) + "% would make page " + std::to_string(i + 1) +
                      " " + plain_number(shorter < kMinSidePt ? shorter : longer) +
                      " pt on a side; pages are 3 pt to 14400 pt";
            break;
        }
        return c;
    });
}

}  // namespace vellix::cli
