// Undoing the TIFF and PNG predictors, one row at a time.
#include "inflate/predictor.h"

#include <cstdlib>
#include <vector>

namespace vellix {
namespace {

constexpr std::int64_t kMaxRowBytes = std::int64_t{1} << 24;

std::int64_t row_bytes(const PredictorParams& p) {
    return (p.colors * p.bits * p.columns + 7) / 8;
}

// The PNG Paeth predictor: whichever of left, above and upper-left is
// nearest to left + above - upper-left.
std::uint8_t paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes one PNG row in place: prior is the row above (zeros for the first),
// bpp the bytes per pixel (at least one).
bool png_row(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
             std::size_t bpp) {
    for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior[i];
        const int c = i >= bpp ? prior[i - bpp] : 0;
        int add = 0;
        switch (type) {
            case 0:
                return true;
            case 1:
                add = a;
                break;
            case 2:
                add = b;
                break;
            case 3:
                add = (a + b) / 2;
                break;
            case 4:
                add = paeth(a, b, c);
                break;
            default:
                return false;
        }
        row[i] = static_cast<std::uint8_t>(row[i] + add);
    }
    return true;
}

// Undoes TIFF predictor 2 on one row in place: each component adds the same
// component of the pixel to its left.
void tiff_row(const PredictorParams& p, std::uint8_t* row, std::size_t n) {
    const auto colors = static_cast<std::size_t>(p.colors);
    if (p.bits == 8) {
        for (std::size_t i = colors; i < n; ++i)
            row[i] = static_cast<std::uint8_t>(row[i] + row[i - colors]);
        return;
    }
    if (p.bits == 16) {
        const std::size_t step = 2 * colors;
        for (std::size_t i = step; i + 1 < n; i += 2) {
            const unsigned left = (unsigned{row[i - step]} << 8) | row[i - step + 1];
            const unsigned here = (unsigned{row[i]} << 8) | row[i + 1];
            const unsigned sum = (left + here) & 0xFFFF;
            row[i] = static_cast<std::uint8_t>(sum >> 8);
            row[i + 1] = static_cast<std::uint8_t>(sum);
        }
        return;
    }
    // 1, 2 or 4 bits: samples packed from the high bit on.
    const auto bits = static_cast<std::size_t>(p.bits);
    const unsigned mask = (1u << bits) - 1;
    const std::size_t samples =
        std::min(n * 8 / bits, colors * static_cast<std::size_t>(p.columns));
    const auto get = [&](std::size_t s) {
        const std::size_t bit = s * bits;
        return static_cast<unsigned>(row[bit / 8] >> (8 - bits - bit % 8)) & mask;
    };
    const auto put = [&](std::size_t s, unsigned v) {
        const std::size_t bit = s * bits;
        const unsigned sh = static_cast<unsigned>(8 - bits - bit % 8);
        row[bit / 8] =
            static_cast<std::uint8_t>((row[bit / 8] & ~(mask << sh)) | ((v & mask) << sh));
    };
    for (std::size_t s = colors; s < samples; ++s) put(s, get(s) + get(s - colors));
}

}  // namespace

bool predictor_supported(const PredictorParams& p) {
    if (p.predictor != 1 && p.predictor != 2 && (p.predictor < 10 || p.predictor > 15))
        return false;
    if (p.colors < 1 || p.colors > 32 || p.columns < 1 || p.columns > kMaxRowBytes * 8)
        return false;
    if (p.bits != 1 && p.bits != 2 && p.bits != 4 && p.bits != 8 && p.bits != 16) return false;
    return row_bytes(p) <= kMaxRowBytes;
}

DecodeEnd unpredict(const PredictorParams& p, Bytes in, ByteBuf& out) {
    if (!predictor_supported(p)) return DecodeEnd::Malformed;
    if (p.predictor == 1) {
        out.append(in.data(), in.size());
        return out.failed() ? DecodeEnd::TooLarge : DecodeEnd::Complete;
    }
    const auto n = static_cast<std::size_t>(row_bytes(p));
    std::vector<std::uint8_t> row(n), prior(n, 0);
    const bool png = p.predictor >= 10;
    const std::size_t stride = png ? n + 1 : n;
    const auto bpp = static_cast<std::size_t>(std::max<std::int64_t>(1, p.colors * p.bits / 8));
    for (std::size_t at = 0; at < in.size(); at += stride) {
        const std::size_t have = std::min(stride, in.size() - at);
        if (png) {
            if (have < 2) break;  // a type byte alone holds no sample
            const std::size_t m = have - 1;
            std::copy(in.begin() + static_cast<std::ptrdiff_t>(at + 1),
                      in.begin() + static_cast<std::ptrdiff_t>(at + have), row.begin());
            if (!png_row(in[at], row.data(), prior.data(), m, bpp)) return DecodeEnd::Malformed;
            out.append(row.data(), m);
            std::swap(row, prior);
        } else {
            std::copy(in.begin() + static_cast<std::ptrdiff_t>(at),
                      in.begin() + static_cast<std::ptrdiff_t>(at + have), row.begin());
            tiff_row(p, row.data(), have);
            out.append(row.data(), have);
        }
        if (out.failed()) return DecodeEnd::TooLarge;
    }
    return DecodeEnd::Complete;
}

}  // namespace vellix
