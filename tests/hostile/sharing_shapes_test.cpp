// Files whose shared objects are named thousands of times come out whole:
// every listing of a page is a page of the output, every annotation that
// names a shared state or a shared dictionary is drawn. (The hostile table
// runs the same shapes at sizes that finish in time only when the cost is
// linear.)
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/bytebuf.h"
#include "hostile/hostile_pdfs.h"
#include "load/doc.h"
#include "support/fixture.h"
#include "support/load_fixture.h"
#include "vellix.h"
#include "write/keep_report.h"
#include "write/scale_doc.h"
#include "write/scale_options.h"

namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
    return n;
}

struct SharingCase {
    const char* name;
    std::function<std::string()> make;
    std::size_t pages, draws;  // pages of the output, appearances drawn
};

TEST(SharingShapes, EveryListingAndAnnotationComesOut) {
    constexpr int n = 3000;
    const SharingCase cases[] = {
        {"one /N dictionary of states", [] { return vhostile::shared_ap_states(n); }, 1, n},
        {"one indirect /AP dictionary", [] { return vhostile::shared_ap_dict(n); }, 1, n},
        {"one indirect /Annots array", [] { return vhostile::shared_annots(n); }, n, n},
        {"one page listed n times", [] { return vhostile::repeated_page(n, 100'000); }, n, 0},
    };
    for (const SharingCase& c : cases) {
        vtest::TempDir dir;
        const std::string in = dir.file("in.pdf", c.make());
        const std::string out = dir.join("out.pdf");
        ASSERT_EQ(vellix_to_size(in.c_str(), out.c_str(), 0), 1)
            << c.name << ": " << vellix_last_error();
        const std::string text = vtest::read_file(out);
        EXPECT_EQ(count(text, "/Type /Page "), c.pages) << c.name;
        // Each page draws its form with one Do, then each appearance with one.
        EXPECT_EQ(count(text, " Do Q"), c.pages + c.draws) << c.name;
        EXPECT_EQ(count(text, "/BaseFont /Helvetica"), 1u) << c.name << ": the font copied once";
    }
}

// The kept document copies the annotations and their shared appearance
// dictionary live: a /N of 100,000 states is read once, not once per state.
TEST(SharingShapes, KeptAnnotationsShareOneAppearanceDictionary) {
    constexpr int n = 100'000;
    const SharingCase cases[] = {
        {"one /N dictionary of states", [] { return vhostile::shared_ap_states(n); }, 1, 0},
        {"one indirect /AP dictionary", [] { return vhostile::shared_ap_dict(n); }, 1, 0},
    };
    for (const SharingCase& c : cases) {
        vellix::PdfDoc in;
        ASSERT_TRUE(vtest::load_fixture(c.make(), in)) << c.name;
        vellix::ScaleOptions options;
        options.keep_document = true;
        options.annotations = vellix::AnnotationMode::Live;
        vellix::ByteBuf buf;
        ASSERT_TRUE(vellix::build_output(in, {vellix::ScaleMode::Percent, 0, 0, 1.0}, options, buf,
                                         std::uint64_t{1} << 30))
            << c.name << ": " << vellix_last_error();
        const std::string text(reinterpret_cast<const char*>(buf.data()), buf.len());
        EXPECT_EQ(count(text, "/Type /Page "), c.pages) << c.name;
        EXPECT_EQ(count(text, "/Subtype /Widget"), static_cast<std::size_t>(n)) << c.name;
        // The states dictionary copied once, each state naming the one stream.
        EXPECT_EQ(count(text, "/S99999 "), 2u) << c.name << ": one /AS and one state";
    }
}

// Past the copy limit, pages placed apart take the first page's annotation
// geometry; the report says so, and says nothing when pages are placed alike.
TEST(SharingShapes, CopyLimitReachedIsReported) {
    for (const bool apart : {true, false}) {
        vellix::PdfDoc in;
        ASSERT_TRUE(vtest::load_fixture(vhostile::shared_annots(2000, apart), in));
        vellix::KeepReport report;
        vellix::ScaleOptions options;
        options.keep_document = true;
        options.annotations = vellix::AnnotationMode::Live;
        options.report = &report;
        vellix::ByteBuf buf;
        ASSERT_TRUE(vellix::build_output(in, {vellix::ScaleMode::Fit, 595.28, 841.89, 1.0}, options,
                                         buf, std::uint64_t{1} << 30))
            << vellix_last_error();
        bool reported = false;
        for (const auto& [part, why] : report.dropped) reported |= part == "annotation placement";
        EXPECT_EQ(reported, apart) << (apart ? "placed apart" : "placed alike");
    }
}

}  // namespace
