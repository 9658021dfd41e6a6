// The writer's cache of parsed values: a lookup gives what the object model's
// own-key lookup gives, for dictionaries small enough to be searched in order
// and for those it indexes, and the states of an appearance by decoded name.
#include "write/obj_cache.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "lex/value.h"
#include "load/doc.h"
#include "load/limits.h"
#include "support/fixture.h"
#include "support/load_fixture.h"

namespace {

vellix::TextSpan span_of(const std::string& s) {
    return {vellix::as_bytes(s), 0, static_cast<std::int64_t>(s.size())};
}

TEST(ObjCache, LookupsAgreeWithTheModel) {
    std::string large = "<< ";
    for (int i = 0; i < 40; ++i) large += "/K" + std::to_string(i) + " " + std::to_string(i) + " ";
    large += "/K7 (again) /Sub << /K1 9 >> >>";
    const std::string cases[] = {
        "<< /A 1 /B [2 3] /A 4 >>",   // a repeated key: the first wins
        "<< /A [1 >> /B 2 >>",        // the closer ends the array and the dictionary
        "<< /A << /B 1 >> /C 5 0 R",  // left open at the end
        "[/A 1]",                     // no dictionary
        large,
    };
    const char* keys[] = {"A", "B", "C", "K0", "K7", "K39", "K1", "Sub", "Missing"};
    vellix::PdfDoc doc;
    vellix::ObjCache cache(doc);
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        vellix::ValueTree model;
        (void)model.parse(span_of(c));
        for (const char* k : keys) {
            const vellix::ValueView want = model.root().get(k);
            const vellix::ValueView got = cache.get(span_of(c), k);
            EXPECT_EQ(got.found(), want.found()) << k;
            EXPECT_EQ(got.text(), want.text()) << k;
            EXPECT_EQ(got.closed(), want.closed()) << k;
        }
        // Asked again, the same parse answers: the views are the same.
        EXPECT_EQ(cache.get(span_of(c), "A").span().from,
                  cache.read(span_of(c)).get("A").span().from);
    }
    // A value inside is looked into by its own span.
    const vellix::ValueView sub = cache.get(span_of(large), "Sub");
    EXPECT_EQ(sub.size(), 0);
    EXPECT_EQ(cache.get(sub.span(), "K1").integer(), 9);
}

TEST(ObjCache, StatesByDecodedName) {
    const std::string states = "<< /Off 1 0 R /On#20Top 2 0 R /On 3 0 R /On 4 0 R >>";
    vellix::PdfDoc doc;
    vellix::ObjCache cache(doc);
    EXPECT_EQ(cache.get_decoded(span_of(states), "On Top").ref()->num, 2);
    EXPECT_EQ(cache.get_decoded(span_of(states), "On").ref()->num, 3);
    EXPECT_FALSE(cache.get_decoded(span_of(states), "On#20Top"));
}

TEST(ObjCache, ObjectDictionaryReadOnce) {
    vellix::PdfDoc doc;
    ASSERT_TRUE(vtest::load_fixture(
        vtest::one_page_pdf("/MediaBox [0 0 612 792] /Contents 4 0 R /Rotate 90",
                            {{4, vtest::stream("", "0 0 m")}}),
        doc));
    vellix::ObjCache cache(doc);
    const vellix::ObjEntry* page = doc.find(doc.pages[0].obj_num);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(cache.get(*page, "Contents").ref()->num, 4);
    EXPECT_EQ(cache.get(*page, "Rotate").integer(), 90);
    EXPECT_FALSE(cache.get(*page, "Annots"));
    // The object's lookup and its dictionary range's are one parse.
    EXPECT_EQ(cache.get(*page, "Rotate").span().from,
              cache.get(vellix::dict_range(doc, *page), "Rotate").span().from);
}

// A chain of references is followed up to the one limit and no further; a
// loop, a missing object or a member stream leads nowhere, a file stream is
// given as the stream.
TEST(ObjCache, ResolveFollowsChainsToTheLimit) {
    // Objects 10.. each refer to the next; the last holds the value.
    std::vector<vtest::Obj> more;
    constexpr int kChain = vellix::kMaxRefHops + 2;
    for (int i = 0; i < kChain; ++i) more.push_back({10 + i, std::to_string(11 + i) + " 0 R"});
    more.push_back({10 + kChain, "<< /Done true >>"});
    more.push_back({5, "6 0 R"});
    more.push_back({6, "5 0 R"});
    more.push_back({7, vtest::stream("", "data")});
    vellix::PdfDoc doc;
    ASSERT_TRUE(vtest::load_fixture(vtest::one_page_pdf("/MediaBox [0 0 612 792]", more), doc));
    vellix::ObjCache cache(doc);
    // The texts read stay where they are while the cache keeps their views.
    std::deque<std::string> texts;
    const auto read = [&](const std::string& t) {
        texts.push_back(t);
        return cache.read(span_of(texts.back()));
    };
    for (int hops = 1; hops <= kChain; ++hops) {
        // A chain of hops references, this one the first.
        const auto r = cache.resolve(read(std::to_string(11 + kChain - hops) + " 0 R"));
        EXPECT_EQ(r.value.is_dict(), hops <= vellix::kMaxRefHops) << hops;
        EXPECT_EQ(r.stream, nullptr);
    }
    EXPECT_EQ(cache.resolve(read("[1 2]")).value.size(), 2);
    EXPECT_FALSE(cache.resolve(read("5 0 R")).value);
    EXPECT_FALSE(cache.resolve(read("99 0 R")).value);
    const auto s = cache.resolve(read("7 0 R"));
    EXPECT_FALSE(s.value);
    ASSERT_NE(s.stream, nullptr);
    EXPECT_EQ(s.stream->num, 7);
}

}  // namespace
