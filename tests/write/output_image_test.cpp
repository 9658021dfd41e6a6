// The output kept as slices is the flat output, byte for byte: appends that
// stay where they lie, bytes repeated from the buffer, the size limit, the
// writing of thousands of slices, and whole files scaled both ways.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "load/doc.h"
#include "support/fixture.h"
#include "support/load_fixture.h"
#include "vellix.h"
#include "write/output_image.h"
#include "write/scale_doc.h"
#include "write/slice_write.h"

namespace {

using vellix::ByteBuf;
using vellix::OutputImage;

std::string joined(const OutputImage& img) {
    std::string s;
    for (const vellix::ByteSlice& sl : img.slices())
        s.append(reinterpret_cast<const char*>(sl.data), sl.size);
    return s;
}

// The same appends into a flat and a sliced output, with the limit given.
void same_appends(std::uint64_t limit, const std::string& big) {
    ByteBuf flat_buf(limit), sliced_buf(limit);
    OutputImage flat(flat_buf, false), sliced(sliced_buf, true);
    const auto stable = vellix::as_bytes(big);
    for (OutputImage* img : {&flat, &sliced}) {
        img->append("head ");
        img->append_stable(stable);  // kept where it lies when sliced
        img->append(" mid ");
        img->append_stable(stable.first(10));  // too short to slice: copied
        img->append_again(0, 4);               // "head"
        img->append(" tail");
    }
    const std::uint64_t start = sliced_buf.len(), flat_start = flat_buf.len();
    sliced.append(big);  // bytes of the buffer itself, then repeated
    flat.append(big);
    sliced.append_again(start, big.size());
    flat.append_again(flat_start, big.size());
    ASSERT_EQ(flat.failed(), sliced.failed()) << "limit " << limit;
    if (flat.failed()) return;
    EXPECT_EQ(sliced.len(), flat.len());
    EXPECT_EQ(joined(sliced), std::string(flat_buf.view()));
    // The stable run and the repeated one are not copied into the buffer.
    EXPECT_EQ(sliced_buf.len(), flat_buf.len() - 2 * big.size());
}

TEST(OutputImage, SlicedIsTheFlatOutput) {
    std::string big(300'000, '\0');
    std::mt19937 rng(5);
    for (char& c : big) c = static_cast<char>(rng());
    same_appends(UINT64_MAX, big);
    // Limits that fail inside the stable run, inside the repeated run, at
    // the very end (the terminator counts), and just past it.
    const std::uint64_t whole = 5 + big.size() + 5 + 10 + 4 + 5 + 2 * big.size();
    for (std::uint64_t limit : {std::uint64_t{100}, whole - big.size(), whole, whole + 1})
        same_appends(limit, big);
}

// Ranges dropped from a sliced output leave what the flat output leaves,
// slices cut where a range meets them; run_at finds the runs between.
TEST(OutputImage, DroppedRangesAsFromTheFlatOutput) {
    std::string big(100'000, '\0');
    std::mt19937 rng(7);
    for (char& c : big) c = static_cast<char>('a' + rng() % 26);
    using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // The output: "head--" [0, 6), big [6, 100006), "--middle--" [100006,
    // 100016), big again [100016, 200016), "--tail" [200016, 200022).
    const std::vector<std::pair<const char*, Ranges>> cases = {
        {"nothing", {}},
        {"text before the first slice", {{1, 3}}},
        {"the text between slices", {{100006, 100016}}},
        {"into a slice and out of the next", {{50'000, 150'000}}},
        {"several, the last at the end", {{0, 2}, {6, 10}, {100008, 100010}, {200020, 200022}}},
        {"everything", {{0, 200022}}},
    };
    for (const auto& [name, ranges] : cases) {
        SCOPED_TRACE(name);
        ByteBuf flat_buf, sliced_buf;
        OutputImage flat(flat_buf, false), sliced(sliced_buf, true);
        for (OutputImage* img : {&flat, &sliced}) {
            img->append("head--");
            img->append_stable(vellix::as_bytes(big));
            img->append("--middle--");
            img->append_stable(vellix::as_bytes(big));
            img->append("--tail");
        }
        EXPECT_EQ(sliced.run_at(100006, 100016).size(), 10u);
        EXPECT_TRUE(sliced.run_at(0, 10).empty());  // a slice lies within
        flat.drop(ranges);
        sliced.drop(ranges);
        std::uint64_t kept = 200022;
        for (const auto& [from, to] : ranges) kept -= to - from;
        EXPECT_EQ(flat.len(), kept);
        EXPECT_EQ(sliced.len(), kept);
        EXPECT_EQ(joined(sliced), std::string(flat_buf.view()));
        flat.append("!");
        sliced.append("!");
        EXPECT_EQ(joined(sliced), std::string(flat_buf.view()));
    }
}

TEST(SliceWrite, ThousandsOfSlicesInOrder) {
    std::vector<std::string> parts;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        parts.push_back(i % 7 == 0 ? std::string()
                                   : std::to_string(i) +
                                         std::string(static_cast<std::size_t>(i % 50), 'x'));
        expected += parts.back();
    }
    std::vector<vellix::ByteSlice> slices;
    for (const std::string& p : parts)
        slices.push_back({reinterpret_cast<const std::uint8_t*>(p.data()), p.size()});
    vtest::TempDir dir;
    const std::string path = dir.join("out");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(vellix::write_slices(fd, slices));
    ::close(fd);
    EXPECT_EQ(vtest::read_file(path), expected);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
        EXPECT_FALSE(vellix::write_slices(full, slices));
        ::close(full);
    }
}

// A page drawing a large image and two pages sharing one content stream: the
// file written by the call (slices) is what build_output makes in memory.
TEST(OutputImage, WrittenFileIsTheBuiltImage) {
    std::string image(200'000, '\0');
    std::mt19937 rng(9);
    for (char& c : image) c = static_cast<char>(rng());
    const std::string content = vtest::zlib_compress(std::string(100'000, ' ') + "/Im0 Do");
    const std::string pdf = vtest::make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
         "/Resources << /XObject << /Im0 5 0 R >> >> >>"},
        {4, vtest::stream("/Filter /FlateDecode", content)},
        {5, vtest::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                          "/ColorSpace /DeviceGray /BitsPerComponent 8",
                          image)},
        {6,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
         "/Resources << /XObject << /Im0 5 0 R >> >> >>"},
    });
    vtest::TempDir dir;
    const std::string in = dir.file("in.pdf", pdf);
    const std::string out = dir.join("out.pdf");
    ASSERT_EQ(vellix_to_size(in.c_str(), out.c_str(), 0), 1) << vellix_last_error();
    vellix::PdfDoc doc;
    ASSERT_TRUE(vtest::load_fixture(pdf, doc));
    ByteBuf built;
    ASSERT_TRUE(vellix::build_output(doc, {vellix::ScaleMode::Fit, 595.28, 841.89, 1}, built));
    const std::string written = vtest::read_file(out);
    EXPECT_EQ(written, std::string(built.view()));
    EXPECT_NE(written.find(image), std::string::npos);

    // Compact output regroups the objects around the image left where it lies.
    vellix::ScaleOptions compact;
    compact.compact = true;
    const vellix::ScaleTarget a4{vellix::ScaleMode::Fit, 595.28, 841.89, 1};
    ASSERT_TRUE(vellix::build_output(doc, a4, compact, built, UINT64_MAX));
    ASSERT_TRUE(vellix::scale_doc(doc, out.c_str(), a4, compact));
    EXPECT_EQ(vtest::read_file(out), std::string(built.view()));
    EXPECT_NE(std::string(built.view()).find(image), std::string::npos);

    // The command's kept document, as slices: the same bytes, and the image
    // stays in the input instead of being copied into the buffer.
    vellix::ScaleOptions kept = compact;
    kept.keep_document = true;
    kept.annotations = vellix::AnnotationMode::Live;
    ASSERT_TRUE(vellix::build_output(doc, a4, kept, built, UINT64_MAX));
    ByteBuf text;
    std::vector<vellix::ByteSlice> slices;
    ASSERT_TRUE(vellix::build_output_slices(doc, a4, kept, text, slices, UINT64_MAX));
    std::string sliced;
    for (const vellix::ByteSlice& sl : slices)
        sliced.append(reinterpret_cast<const char*>(sl.data), sl.size);
    EXPECT_EQ(sliced, std::string(built.view()));
    EXPECT_EQ(std::string(text.view()).find(image), std::string::npos);
}

}  // namespace
