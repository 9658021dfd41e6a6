// Canvas, paste and blur for rendered images.
#include "support/ppm_place.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace vtest {
namespace {

// Gives the first sample of a pixel: (2, 1) in a colour image 10 wide is (10 + 2) * 3 = 36. There
// is no range check, so callers clip first. Widening before the multiplication avoids int
// overflow.
std::size_t index_of(const Image& img, int x, int y) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
            static_cast<std::size_t>(x)) *
           static_cast<std::size_t>(img.channels);
}

}  // namespace

Image blank_image(int width, int height, int channels) {
    Image img;
    // A negative size becomes an empty image; cast unclamped to size_t, it would ask for a huge
    // buffer.
    img.width = std::max(width, 0);
    img.height = std::max(height, 0);
    img.channels = channels;
    img.pixels.assign(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) *
                          static_cast<std::size_t>(channels),
                      255);
    return img;
}

void paste_image(Image& dst, const Image& src, int x, int y) {
    if (dst.channels != src.channels) return;
    const auto ch = static_cast<std::size_t>(src.channels);
    for (int sy = 0; sy < src.height; ++sy) {
        const int dy = y + sy;
        if (dy < 0 || dy >= dst.height) continue;
        // Clips the columns in src coordinates. With x = -3, a src 10 wide and a dst 5 wide,
        // columns 3 to 7 are copied and land on 0 to 4.
        const int from = std::max(0, -x), to = std::min(src.width, dst.width - x);
        // A src wholly to one side leaves nothing to copy, and a negative count would turn huge in
        // the cast below.
        if (from >= to) continue;
        std::copy_n(src.pixels.begin() + static_cast<std::ptrdiff_t>(index_of(src, from, sy)),
                    static_cast<std::size_t>(to - from) * ch,
                    dst.pixels.begin() + static_cast<std::ptrdiff_t>(index_of(dst, x + from, dy)));
    }
}

ImageDiff compare_images_near(const Image& a, const Image& b, int threshold, int radius) {
    // The strict comparison settles whether the sizes fit and supplies mean_abs, which stays as it
    // is; only frac_over is replaced.
    ImageDiff d = compare_images(a, b, threshold);
    if (!d.comparable) return d;
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    const auto ch = static_cast<std::size_t>(a.channels);
    // Pixels of from that have no near match in to.
    const auto unmatched = [&](const Image& from, const Image& to) {
        std::uint64_t off = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = index_of(from, x, y);
                bool near = false;
                // The search ends at the first near match. A radius of 0 compares the same
                // position only.
                for (int dy = -radius; dy <= radius && !near; ++dy) {
                    for (int dx = -radius; dx <= radius && !near; ++dx) {
                        const int tx = x + dx, ty = y + dy;
                        // Candidates are limited to the overlap, so an extra row or column in the
                        // larger image never serves as a match.
                        if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
                        const std::size_t j = index_of(to, tx, ty);
                        // Each candidate starts as a match and is dropped at the first channel
                        // beyond the threshold, so one single pixel has to fit on every channel.
                        near = true;
                        for (std::size_t c = 0; c < ch && near; ++c)
                            near = std::abs(int{from.pixels[i + c]} - int{to.pixels[j + c]}) <=
                                   threshold;
                    }
                }
                off += near ? 0 : 1;
            }
        }
        return static_cast<double>(off);
    };
    const double px = static_cast<double>(w) * static_cast<double>(h);
    // One direction is not enough. For a dark dot only in b, with a radius of 1, every white pixel
    // of a still finds a white neighbour in b; only the search from b to a notices the dot.
    d.frac_over = px > 0 ? std::max(unmatched(a, b), unmatched(b, a)) / px : 0;
    return d;
}

}  // namespace vtest
