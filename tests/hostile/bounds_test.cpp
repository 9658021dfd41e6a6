// What bounds one call's memory whatever the file claims: the decoder stops at
// its capacity, and the output image at its limit, counted as it grows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "hostile/hostile_pdfs.h"
#include "inflate/inflate.h"
#include "load/doc.h"
#include "support/fixture.h"
#include "write/scale_doc.h"

namespace {

TEST(Bounds, ThousandfoldStreamStopsAtTheDecoderCapacity) {
    const std::uint64_t decoded = std::uint64_t{8} << 20;
    const std::string bomb = vtest::zlib_compress(std::string(decoded, ' '), 9);
    ASSERT_GT(decoded / bomb.size(), 1000u);
    const auto* z = reinterpret_cast<const std::uint8_t*>(bomb.data());
    struct {
        std::uint64_t cap;
        bool ok;
        std::uint64_t produced;
    } const cases[] = {
        {decoded, true, decoded},  // exactly enough room
        {decoded - 1, false, 0},   // one byte short: nothing usable
        {std::uint64_t{1} << 20, false, 0},
    };
    auto out = std::make_unique<std::uint8_t[]>(decoded);
    for (const auto& c : cases) {
        std::uint64_t produced = 12345;
        EXPECT_EQ(vellix::inflate_decompress(z, bomb.size(), out.get(), c.cap, &produced), c.ok)
            << "capacity " << c.cap;
        EXPECT_EQ(produced, c.produced) << "capacity " << c.cap;
    }
    std::uint64_t produced = 1;
    EXPECT_FALSE(vellix::inflate_decompress(z, bomb.size(), out.get(),
                                            vellix::kInflateMaxCapacity + 1, &produced));
    EXPECT_EQ(produced, 0u);
}

// Forty pages whose content inflates to 1 MiB each: the image needs about
// 40 MiB, so a 16 MiB limit stops it and a 64 MiB one lets it through.
TEST(Bounds, OutputImageStopsAtItsLimit) {
    vellix::PdfDoc doc;
    ASSERT_TRUE(vellix::doc_load_image(
        [] {
            const std::string s = vhostile::many_bombs(40, std::uint64_t{1} << 20);
            return std::vector<std::uint8_t>(s.begin(), s.end());
        }(),
        "bombs", doc))
        << vellix::error_text();
    const vellix::ScaleTarget a4{vellix::ScaleMode::Fit, 595.28, 841.89, 1.0};
    struct {
        std::uint64_t limit;
        bool built;
    } const cases[] = {{std::uint64_t{16} << 20, false}, {std::uint64_t{64} << 20, true}};
    for (const auto& c : cases) {
        vellix::clear_error();
        vellix::ByteBuf out;
        EXPECT_EQ(vellix::build_output(doc, a4, out, c.limit), c.built) << "limit " << c.limit;
        if (c.built) {
            EXPECT_GT(out.len(), std::uint64_t{40} << 20);
            EXPECT_LE(out.len(), c.limit);
        } else {
            EXPECT_STREQ(vellix::error_text(), "failed to build output");
        }
    }
}

}  // namespace
