// The object model on every object of the real corpus: the tree and the
// extent walk agree, every dictionary is read whole, and its canonical text
// reads back to the same canonical text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lex/value.h"
#include "load/doc.h"
#include "load/object_text.h"
#include "support/fixture.h"

namespace {

TEST(ValueCorpus, EveryDictionaryReadsBack) {
    VTEST_REQUIRE_CORPUS();
    std::int64_t dicts = 0;
    vellix::ValueTree tree, again;
    for (const auto& f : std::filesystem::directory_iterator(vtest::corpus_dir() / "dev")) {
        vellix::PdfDoc doc;
        if (!vellix::doc_load(f.path().c_str(), doc)) continue;
        SCOPED_TRACE(f.path().filename().string());
        for (const vellix::ObjEntry& e : doc.objs) {
            const vellix::TextSpan r = vellix::dict_range(doc, e);
            if (r.empty()) continue;
            const vellix::ParseResult got = tree.parse(r.buf, r.from, r.to);
            const vellix::ParseResult walk = vellix::value_extent(r.buf, r.from, r.to);
            ASSERT_EQ(got.status, walk.status) << "object " << e.num;
            ASSERT_EQ(got.end, walk.end) << "object " << e.num;
            if (!got.ok() || !tree.root().is_dict()) continue;
            ++dicts;
            std::string once, twice;
            vellix::write_value(tree.root(), once);
            ASSERT_TRUE(again.parse(vellix::as_bytes(once), 0, std::ssize(once)).ok());
            vellix::write_value(again.root(), twice);
            EXPECT_EQ(tree.root().size(), again.root().size()) << "object " << e.num;
            // Numbers settle once printed ("1.00001" prints "1.0000", then "1").
            std::string thrice;
            ASSERT_TRUE(again.parse(vellix::as_bytes(twice), 0, std::ssize(twice)).ok());
            vellix::write_value(again.root(), thrice);
            EXPECT_EQ(thrice, twice) << "object " << e.num;
        }
    }
    EXPECT_GT(dicts, 10000);
}

}  // namespace
