// The keyword searches that the object scan asks from increasing positions
// (with jumps) against the whole-file index: the same answers, in buffers
// crowded with keywords, bytes that spell them inside words, and their tails.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "load/keyword_index.h"

namespace {

using vellix::Bytes;
using vellix::KeywordIndex;

std::string crowded(std::mt19937& rng, std::size_t size) {
    static const char* const parts[] = {"obj",  "endobj", " ",  "\n",         "x",
                                        "1 0 ", "end",    "ob", "endstream ", "jobj"};
    std::string s;
    while (s.size() < size) s += parts[rng() % std::size(parts)];
    return s;
}

TEST(KeywordAhead, AgreesWithTheIndex) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        const std::string text = crowded(rng, 20 + rng() % 400);
        const Bytes b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        const auto n = static_cast<std::int64_t>(text.size());
        const KeywordIndex obj = KeywordIndex::of_keyword(b, "obj");
        const KeywordIndex endobj = KeywordIndex::of_keyword(b, "endobj");
        const KeywordIndex endstream = KeywordIndex::of_keyword(b, "endstream");
        vellix::ObjKeywords words(b);
        vellix::KeywordAhead ahead(b, "endstream");
        // Questions from a position that mostly grows, sometimes jumps and
        // sometimes steps back a little; endobj asked a few bytes on.
        std::int64_t at = 0;
        while (at <= n) {
            SCOPED_TRACE(testing::Message() << "round " << round << " at " << at);
            ASSERT_EQ(words.next_obj(at), obj.first_from(at));
            const std::int64_t later = at + static_cast<std::int64_t>(rng() % 5);
            ASSERT_EQ(words.next_endobj(later), endobj.first_from(later));
            ASSERT_EQ(ahead.first_from(later), endstream.first_from(later));
            const auto step = rng() % 10;
            if (step == 0) {
                at += 1 + static_cast<std::int64_t>(rng() % 60);
                words.jump_to(at);
            } else if (step == 1 && at > 3) {
                at -= 3;
            } else {
                at += 1 + static_cast<std::int64_t>(rng() % 4);
            }
        }
    }
}

}  // namespace
