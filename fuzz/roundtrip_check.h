// The output of the scaling path read back by the loader: one page per input
// page, each of the target box when fitting.
#pragma once

#include <cmath>

#include "base/bytebuf.h"
#include "fuzz_check.h"
#include "load/doc.h"
#include "write/placement.h"

namespace vfuzz {

inline void check_roundtrip(const vellix::PdfDoc& in, const vellix::ScaleTarget& target,
                            const vellix::ByteBuf& out) {
    vellix::PdfDoc again;
    check(vellix::doc_load_image({out.data(), out.data() + out.len()}, "out", again),
          "the image loads");
    check(again.pages.size() == in.pages.size(), "one output page per input page");
    if (target.mode != vellix::ScaleMode::Fit) return;
    for (const auto& p : again.pages)
        check(std::abs(p.width - target.width) < 1e-3 && std::abs(p.height - target.height) < 1e-3,
              "every fitted page has the target box");
}

}  // namespace vfuzz
