// Real files damaged on purpose: cut off at every byte (a small file) or at
// random places (a large one), and with random bits flipped. Every call must
// give a result or a known message, leave its input alone, and leave an
// earlier output as it was when it fails (see call_check).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "hostile/call_check.h"
#include "support/fixture.h"

namespace {

std::string corpus_file(const std::string& name) {
    return vtest::read_file(vtest::corpus_dir() / "dev" / name);
}

// Both calls on one damaged image; a failing check names the damage.
void run_damaged(const vtest::TempDir& dir, const std::string& image, const std::string& what,
                 bool scale) {
    SCOPED_TRACE(what);
    const std::string in = dir.file("damaged.pdf", image);
    vhostile::page_size(in, 1);
    if (scale) vhostile::scale_a4(in, dir.join("out.pdf"));
}

TEST(DamagedCorpus, CutAtEveryByteOfSmallFiles) {
    VTEST_REQUIRE_CORPUS();
    vtest::TempDir dir;
    // A classic table and four pages; an object stream and a cross-reference stream.
    for (const char* name : {"pikepdf__fourpages.pdf", "qpdf__reuse-xref-stream.pdf"}) {
        const std::string whole = corpus_file(name);
        ASSERT_TRUE(vhostile::page_size(dir.file("whole.pdf", whole), 1).ok) << name;
        for (std::size_t n = 1; n < whole.size(); ++n)
            run_damaged(dir, whole.substr(0, n),
                        std::string(name) + " cut to " + std::to_string(n) + " bytes", true);
    }
}

TEST(DamagedCorpus, CutAtRandomPlacesOfALargeFile) {
    VTEST_REQUIRE_CORPUS();
    vtest::TempDir dir;
    const std::string whole = corpus_file("pdfjs__tracemonkey.pdf");
    std::mt19937_64 rng(20261222);
    for (int i = 0; i < 1000; ++i) {
        const std::size_t n = 1 + rng() % (whole.size() - 1);
        // Scaling decodes every page's content: every tenth cut is enough for it.
        run_damaged(dir, whole.substr(0, n), "cut to " + std::to_string(n) + " bytes", i % 10 == 0);
    }
}

TEST(DamagedCorpus, RandomBitFlips) {
    VTEST_REQUIRE_CORPUS();
    vtest::TempDir dir;
    std::mt19937_64 rng(7);
    for (const char* name : {"pikepdf__fourpages.pdf", "gen__libreoffice-objstm.pdf",
                             "gen__pdflatex-4-pages-rotate-node.pdf", "qpdf__hybrid-xref.pdf"}) {
        const std::string whole = corpus_file(name);
        for (int trial = 0; trial < 150; ++trial) {
            std::string image = whole;
            std::string what = std::string(name) + " with bits flipped at";
            for (int k = 1 + static_cast<int>(rng() % 8); k > 0; --k) {
                const std::size_t bit = rng() % (image.size() * 8);
                image[bit / 8] = static_cast<char>(image[bit / 8] ^ (1 << (bit % 8)));
                what += " " + std::to_string(bit);
            }
            run_damaged(dir, image, what, true);
        }
    }
}

}  // namespace
