// Merging added names into a page's resource dictionary: /XObject and
// /Properties entries together, wherever each dictionary stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load/doc.h"
#include "support/fixture.h"
#include "support/load_fixture.h"
#include "write/xobject_merge.h"

namespace {

// Each case locates both dictionaries in the same resource text first and then writes them in a
// single merge. Names already present are kept and renumbered, and the added name goes in after
// them.
TEST(ResourceMerge, NamesGoIntoBothDictionaries) {
    // Objects 5 and 6 are the dictionaries that the by-reference cases point at. Their entries are
    // written out in place, so 5 0 R turns into << /Im0 109 0 R /Ap0 1 0 R >> and not into 105 0
    // R.
    const std::string pdf = vtest::one_page_pdf("/MediaBox [0 0 10 10]",
                                                {{5, "<< /Im0 9 0 R >>"}, {6, "<< /MC0 8 0 R >>"}});
    vellix::PdfDoc doc;
    ASSERT_TRUE(vtest::load_fixture(pdf, doc));
    // References are shown renumbered by 100.
    const auto replace = [](std::int64_t n) { return std::to_string(n + 100) + " 0 R"; };
    // The added names already carry output numbers: /Ap0 stays 1 0 R, while an existing 7 0 R
    // becomes 107 0 R.
    struct Case {
        const char* name;
        std::string res;
        std::string want;
    } cases[] = {
        {"no resources", "",
         " /Resources << /XObject << /Ap0 1 0 R >> /Properties << /Oc0 2 0 R >> >>"},
        {"neither dictionary", "<< /Font << /F1 7 0 R >> >>",
         " /Resources << /Font << /F1 107 0 R >> /XObject << /Ap0 1 0 R >> /Properties << /Oc0 2 "
         "0 R >> >>"},
        {"both inline", "<< /XObject << /Fm 7 0 R >> /Properties << /L 8 0 R >> >>",
         " /Resources << /XObject << /Fm 107 0 R /Ap0 1 0 R >> /Properties << /L 108 0 R /Oc0 2 0 "
         "R >> >>"},
        {"properties first, by reference", "<< /Properties 6 0 R /XObject << /Fm 7 0 R >> >>",
         " /Resources << /Properties << /MC0 108 0 R /Oc0 2 0 R >> /XObject << /Fm 107 0 R /Ap0 1 "
         "0 R >> >>"},
        {"both by reference", "<< /XObject 5 0 R /Properties 6 0 R >>",
         " /Resources << /XObject << /Im0 109 0 R /Ap0 1 0 R >> /Properties << /MC0 108 0 R /Oc0 2 "
         "0 R >> >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vellix::TextSpan res{vellix::as_bytes(c.res), 0,
                                   static_cast<std::int64_t>(c.res.size())};
        vellix::ObjCache cache(doc);
        const vellix::XObjectSlot xobjects = vellix::locate_subdict(cache, res, "XObject");
        const vellix::XObjectSlot layers = vellix::locate_subdict(cache, res, "Properties");
        // The additions hold pointers to the two slots, so the slots must outlive both merges
        // below. The order here shows where dictionaries have to be created, /XObject before
        // /Properties; those already present keep their order in the source.
        const vellix::ResourceAddition adds[] = {{&xobjects, "XObject", " /Ap0 1 0 R"},
                                                 {&layers, "Properties", " /Oc0 2 0 R"}};
        EXPECT_EQ(vellix::merged_resources(adds, replace), c.want);
        // One addition gives what the /XObject merge alone gives.
        EXPECT_EQ(vellix::merged_resources(std::span(adds, 1), replace),
                  vellix::merged_resources(xobjects, " /Ap0 1 0 R", replace));
    }
}

}  // namespace
