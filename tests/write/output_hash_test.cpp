// Output bytes pinned by hash: the whole file that build_output makes for a
// set of real and hand-made documents, as a length and an FNV-1a 64 hash,
// against values recorded from a build known to be right. Any change to the
// writer, the loader or the decoder that moves one byte of any of these
// outputs shows here; a change meant to alter output updates the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "base/error.h"
#include "load/doc.h"
#include "support/fixture.h"
#include "write/scale_doc.h"

namespace {

using vellix::ScaleMode;
using vellix::ScaleTarget;

std::uint64_t fnv1a64(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : s) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

struct Pinned {
    std::uint64_t len;
    std::uint64_t hash;
};

std::string describe(const Pinned& p) {
    char text[64];
    std::snprintf(text, sizeof text, "{%llu, 0x%016llxULL}", static_cast<unsigned long long>(p.len),
                  static_cast<unsigned long long>(p.hash));
    return text;
}

// The length and hash of the output for doc, or {0, 0} when building fails.
Pinned output_of(const vellix::PdfDoc& doc, const ScaleTarget& target) {
    vellix::ByteBuf out;
    if (!vellix::build_output(doc, target, out)) return {0, 0};
    return {out.len(), fnv1a64(out.view())};
}

const ScaleTarget kA4{ScaleMode::Fit, 595.28, 841.89, 1.0};
const ScaleTarget kWide{ScaleMode::Fit, 300, 200, 1.0};
const ScaleTarget kHalf{ScaleMode::Percent, 0, 0, 0.5};

std::string name_of(const ScaleTarget& t) {
    return &t == &kA4 ? "A4" : &t == &kWide ? "300x200" : "50%";
}

struct CorpusCase {
    const char* file;  // under dev/ or perf/
    const ScaleTarget* target;
    Pinned expected;
};

// Rotation on pages and nodes, object streams, hybrid and compressed
// cross-references, /Contents arrays, inherited boxes and resources, non-Flate
// content filters, incremental updates, mixed page sizes, and one large file.
const CorpusCase kCorpusCases[] = {
    {"dev/qpdf__rotated.pdf", &kA4, {10915, 0x351a66c0f7d2424dULL}},
    {"dev/qpdf__rotated.pdf", &kHalf, {10589, 0x1d67d6e0aef31c64ULL}},
    {"dev/gen__pdflatex-4-pages-rotate-node.pdf", &kWide, {54556, 0x5febc1d345762ee2ULL}},
    {"dev/pypdfsamples__habibi-rotated.pdf", &kA4, {17387, 0x94b1cddfb95993d5ULL}},
    {"dev/gen__libreoffice-objstm.pdf", &kA4, {15214, 0x9da145fbd90e3435ULL}},
    {"dev/pypdfsamples__pdflatex-outline.pdf", &kA4, {65542, 0xcbe03718bb4c51f7ULL}},
    {"dev/pdfjs__issue10301.pdf", &kA4, {26614, 0xfd57db34a4792dccULL}},
    {"dev/gen__distiller-contents-array.pdf", &kA4, {136876, 0x4efb54aeef3ea551ULL}},
    {"dev/qpdf__split-content-stream.pdf", &kHalf, {894, 0x6e52f4b01a419e2bULL}},
    {"dev/qpdf__boxes2.pdf", &kA4, {5304, 0x202a101eeb56e196ULL}},
    {"dev/gen__fop-boxes.pdf", &kWide, {97836, 0x479eca0cd218fe3cULL}},
    {"dev/gen__tracemonkey-inherit-up.pdf", &kA4, {1143673, 0x3d6a99569fce3009ULL}},
    {"dev/gen__mixed-filters-content.pdf", &kA4, {192169, 0xbb8a2175552b644cULL}},
    {"dev/gen__incremental-fitz-over-table.pdf", &kHalf, {111791, 0xad4b28b4d5099ea7ULL}},
    {"dev/gen__gs-mixed-paper-sizes.pdf", &kA4, {29802, 0x3c8cc06e40ebf9d5ULL}},
    {"dev/pikepdf__fourpages.pdf", &kA4, {2937, 0x3b4a77bb48e952acULL}},
    {"dev/qpdf__lin-special.pdf", &kA4, {3313, 0xa0f85d76d25b28e3ULL}},
    {"perf/gen__gs-5000-pages-objstm.pdf", &kA4, {20377650, 0x9b819820daf53d94ULL}},
};

TEST(OutputHash, CorpusFilesGiveThePinnedBytes) {
    VTEST_REQUIRE_CORPUS();
    for (const CorpusCase& c : kCorpusCases) {
        const std::string path = (vtest::corpus_dir() / c.file).string();
        vellix::PdfDoc doc;
        if (!vellix::doc_load(path.c_str(), doc)) {
            ADD_FAILURE() << c.file << ": " << vellix::error_text();
            continue;
        }
        const Pinned got = output_of(doc, *c.target);
        EXPECT_TRUE(got.len == c.expected.len && got.hash == c.expected.hash)
            << c.file << " (" << name_of(*c.target) << "): got " << describe(got) << ", pinned "
            << describe(c.expected);
    }
}

// Hand-made documents for what the corpus files above do not pin: shared
// content and resource objects, a page without contents, inherited rotation
// and resources through two levels, a content array with an empty and a
// missing member.
struct FixtureCase {
    const char* name;
    std::string pdf;
    Pinned a4, half;  // fit to A4, and 50 percent
};

std::vector<FixtureCase> fixture_cases() {
    const std::string content = vtest::stream(
        "/Filter /FlateDecode", vtest::zlib_compress("BT /F1 12 Tf 72 700 Td (Hi) Tj ET\n"));
    return {
        {"shared content and font",
         vtest::make_pdf({
             {1, "<< /Type /Catalog /Pages 2 0 R >>"},
             {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>"},
             {3,
              "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >> "
              ">>"},
             {4,
              "<< /Type /Page /Parent 2 0 R /Rotate 90 /Contents 5 0 R "
              "/Resources << /Font << /F1 6 0 R >> >> >>"},
             {5, content},
             {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
         }),
         {1295, 0x23414d921f01c8b6ULL},
         {1261, 0x848198a2f3d4a4d6ULL}},
        {"inherited rotation and resources, contents array",
         vtest::make_pdf({
             {1, "<< /Type /Catalog /Pages 2 0 R >>"},
             {2,
              "<< /Type /Pages /Kids [3 0 R] /Count 2 /Rotate 270 /Resources 8 0 R "
              "/MediaBox [10 20 410 620] >>"},
             {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>"},
             {4, "<< /Type /Page /Parent 3 0 R /Contents [6 0 R 7 0 R 9 0 R] >>"},
             {5, "<< /Type /Page /Parent 3 0 R /CropBox [50 50 300 300] >>"},
             {6, content},
             {7, vtest::stream("", "")},
             {8, "<< /Font << /F1 10 0 R >> >>"},
             {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
         }),
         {1299, 0x45d3454d2315174cULL},
         {1258, 0xb967e205e886ba49ULL}},
    };
}

TEST(OutputHash, FixturesGiveThePinnedBytes) {
    for (const FixtureCase& c : fixture_cases()) {
        for (const auto& [target, expected] : {std::pair{&kA4, c.a4}, std::pair{&kHalf, c.half}}) {
            vellix::PdfDoc doc;
            ASSERT_TRUE(vellix::doc_load_image(
                std::vector<std::uint8_t>(c.pdf.begin(), c.pdf.end()), "fixture.pdf", doc))
                << c.name << ": " << vellix::error_text();
            const Pinned got = output_of(doc, *target);
            EXPECT_TRUE(got.len == expected.len && got.hash == expected.hash)
                << c.name << " (" << name_of(*target) << "): got " << describe(got) << ", pinned "
                << describe(expected);
        }
    }
}

}  // namespace
