// Files whose shared objects are named thousands of times come out whole:
// every listing of a page is a page of the output, every annotation that
// names a shared state or a shared dictionary is drawn. (The hostile table
// runs the same shapes at sizes that finish in time only when the cost is
// linear.)
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hostile/hostile_pdfs.h"
#include "support/fixture.h"
#include "vellix.h"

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

}  // namespace
