// Composing and comparing renderings of placed pages: a blank canvas, an
// image pasted at an offset, and a comparison that forgives edges that a
// rendering at another resolution moved by a pixel.
#pragma once

#include "support/ppm.h"

namespace vtest {

// A white image of that size.
Image blank_image(int width, int height, int channels);

// Copies src into dst with src's top-left pixel at (x, y); what falls outside
// dst is dropped. The channel counts must match (nothing is copied otherwise).
void paste_image(Image& dst, const Image& src, int x, int y);

// Like compare_images, but a pixel of either image counts as off only when
// no pixel of the other within radius (a square) is within threshold on every
// channel; frac_over is the larger of the two directions' fractions.
ImageDiff compare_images_near(const Image& a, const Image& b, int threshold, int radius);

}  // namespace vtest
