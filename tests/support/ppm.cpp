// PNM reading and pixel comparison for render checks.
#include "support/ppm.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vtest {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Next header number, skipping white-space and '#' comments; -1 on failure.
long header_number(const std::string& s, std::size_t& pos) {
    // A comment stops at its newline, which the next round then skips as white-space.
    while (pos < s.size()) {
        if (is_space(s[pos])) {
            ++pos;
        } else if (s[pos] == '#') {
            while (pos < s.size() && s[pos] != '\n') ++pos;
        } else {
            break;
        }
    }
    long v = 0;
    std::size_t digits = 0;
    // Nine digits keep the value at 999999999 or less, which fits a 32-bit long. Further digits
    // stay unread for the next call.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < 9) {
        v = v * 10 + (s[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits == 0 ? -1 : v;
}

}  // namespace

// The whole file is read first, then the header is parsed from memory with pos as the shared
// cursor.
std::optional<Image> read_pnm(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (s.size() < 2 || s[0] != 'P' || (s[1] != '5' && s[1] != '6')) return std::nullopt;
    Image img;
    img.channels = s[1] == '6' ? 3 : 1;
    std::size_t pos = 2;
    // The three calls run from left to right, each continuing where the last one stopped, so their
    // order must follow the header: width, height, maximum.
    const long w = header_number(s, pos), h = header_number(s, pos), max = header_number(s, pos);
    // A maximum of 255 means one byte per sample. Just one white-space byte is then skipped,
    // because a first sample of 10 or 32 looks like white-space too.
    if (w <= 0 || h <= 0 || max != 255 || pos >= s.size() || !is_space(s[pos])) return std::nullopt;
    ++pos;  // the single white-space byte before the samples
    // A 2 by 3 colour image needs 18 bytes. Bytes beyond that are ignored, while too few reject
    // the file.
    const auto need = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                      static_cast<std::size_t>(img.channels);
    if (s.size() - pos < need) return std::nullopt;
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.pixels.assign(s.begin() + static_cast<std::ptrdiff_t>(pos),
                      s.begin() + static_cast<std::ptrdiff_t>(pos + need));
    return img;
}

// On a mismatch the result keeps its zeros, which look like a perfect match, so callers must check
// comparable before using the figures.
ImageDiff compare_images(const Image& a, const Image& b, int threshold) {
    ImageDiff d;
    if (a.channels != b.channels || std::abs(a.width - b.width) > 1 ||
        std::abs(a.height - b.height) > 1)
        return d;
    d.comparable = true;
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    const auto ch = static_cast<std::size_t>(a.channels);
    std::uint64_t sum = 0, over = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Each image needs its own index because the row lengths may differ: with widths of
            // 100 and 101 in colour, the second row starts at sample 300 in one and 303 in the
            // other.
            const std::size_t ia =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                 static_cast<std::size_t>(x)) *
                ch;
            const std::size_t ib =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(b.width) +
                 static_cast<std::size_t>(x)) *
                ch;
            // The largest channel difference decides, so a pixel counts once however many channels
            // are off.
            int worst = 0;
            for (std::size_t c = 0; c < ch; ++c) {
                const int diff = std::abs(int{a.pixels[ia + c]} - int{b.pixels[ib + c]});
                sum += static_cast<std::uint64_t>(diff);
                worst = std::max(worst, diff);
            }
            // A difference equal to the threshold still passes.
            if (worst > threshold) ++over;
        }
    }
    const double px = static_cast<double>(w) * static_cast<double>(h);
    // Two colour pixels with a single sample off by 10 give a mean of 10 / 6, about 1.67, and at
    // threshold 5 a fraction of 0.5. An empty overlap leaves both at 0.
    if (px > 0) {
        d.mean_abs = static_cast<double>(sum) / (px * static_cast<double>(ch));
        d.frac_over = static_cast<double>(over) / px;
    }
    return d;
}

std::vector<std::filesystem::path> rendered_files(const std::filesystem::path& dir,
                                                  const std::string& prefix) {
    std::vector<std::filesystem::path> files;
    // The dash keeps prefix "page" from picking up "page2-1.ppm". Directory order is unspecified,
    // so the sort below is needed.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix + "-", 0) == 0) files.push_back(e.path());
    // The renderers pad page numbers to one width, so names sort as pages do.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace vtest
