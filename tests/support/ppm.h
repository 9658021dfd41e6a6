// Reading the binary PPM (P6) and PGM (P5) images pdftoppm writes, and
// comparing two renderings pixel by pixel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vtest {

struct Image {
    int width = 0, height = 0, channels = 0;  // 3 for PPM, 1 for PGM
    std::vector<std::uint8_t> pixels;         // row by row, 8 bits per sample
};

// Nothing when the file is missing or not an 8-bit P5/P6 image.
std::optional<Image> read_pnm(const std::filesystem::path& p);

// The files a renderer wrote into dir for prefix ("prefix-1.ppm", ...), in
// page order.
std::vector<std::filesystem::path> rendered_files(const std::filesystem::path& dir,
                                                  const std::string& prefix);

struct ImageDiff {
    bool comparable = false;  // same channels, sizes within one pixel
    double mean_abs = 0;      // mean absolute sample difference, 0..255
    double frac_over = 0;  // fraction of pixels with a sample differing by more than the threshold
};

// Compares the overlap of a and b (sizes may differ by rounding, one pixel at most).
ImageDiff compare_images(const Image& a, const Image& b, int threshold);

}  // namespace vtest
