// ByteBuf: capacities, the terminator, the limit and the failure rule.
#include "base/bytebuf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vellix::ByteBuf;
constexpr std::uint64_t MiB = 1048576;

// Each case replays its steps on a fresh buffer. The capacity has to hold the length, the new
// bytes and one terminator byte, doubling from 1 MiB until they fit. Reserving 5000000 therefore
// goes 1, 2, 4, 8 MiB, and 10 bytes plus a 2 MiB reserve need 2097163 bytes, so 4 MiB.
TEST(ByteBuf, CapacityStartsAtOneMebibyteAndDoubles) {
    struct Step {
        bool reserve;  // reserve n, else append n bytes
        std::uint64_t n;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::uint64_t len, cap;
    };
    const Case cases[] = {
        {"tiny append", {{false, 3}}, 3, MiB},
        {"empty append reserves", {{false, 0}}, 0, MiB},
        {"terminator still fits", {{false, MiB - 1}}, MiB - 1, MiB},
        {"one more doubles", {{false, MiB - 1}, {false, 1}}, MiB, 2 * MiB},
        {"large reserve", {{true, 5000000}}, 0, 8 * MiB},
        {"three mebibytes", {{true, 0}, {true, 3 * MiB}}, 0, 4 * MiB},
        {"reserve keeps length", {{false, 10}, {true, 2 * MiB}}, 10, 4 * MiB},
    };
    for (const Case& c : cases) {
        ByteBuf b;
        std::string expect;
        for (const Step& s : c.steps) {
            if (s.reserve) {
                b.reserve(s.n);
            } else {
                // The letter depends on the length so far, so neighbouring chunks differ. After
                // MiB - 1 bytes of 'a' the next chunk is 'v' (1048575 % 26 is 21), and a byte put
                // in the wrong place shows up.
                const std::string chunk(s.n, static_cast<char>('a' + expect.size() % 26));
                b.append(chunk);
                expect += chunk;
            }
        }
        ASSERT_NE(b.data(), nullptr) << c.name;
        EXPECT_EQ(b.len(), c.len) << c.name;
        EXPECT_EQ(b.cap(), c.cap) << c.name;
        // The terminator must be there even when a case only reserved room and appended nothing.
        EXPECT_EQ(b.data()[b.len()], 0) << c.name;
        EXPECT_TRUE(b.view() == expect) << c.name;
        EXPECT_FALSE(b.failed()) << c.name;
    }
}

TEST(ByteBuf, BufStrAppendsTextAndKeepsTheTerminator) {
    ByteBuf b;
    vellix::buf_str(b, "abc");
    vellix::buf_str(b, "");
    vellix::buf_str(b, "de");
    EXPECT_EQ(b.view(), "abcde");
    EXPECT_EQ(b.len(), 5u);
    EXPECT_EQ(b.data()[5], 0);
}

TEST(ByteBuf, SetLenAfterWritingIntoReservedRoom) {
    ByteBuf b;
    b.append("xy");
    b.reserve(100);
    // These bytes go in behind the buffer's back, at indexes 2 to 101, so the length is still 2
    // and no terminator follows them yet.
    for (int i = 0; i < 100; ++i) b.data()[b.len() + static_cast<std::uint64_t>(i)] = 'z';
    // The length becomes 6, and set_len must overwrite the 'z' at index 6 with the terminator.
    b.set_len(b.len() + 4);
    EXPECT_EQ(b.view(), "xyzzzz");
    EXPECT_EQ(b.data()[6], 0);
    b.set_len(b.cap() + 5);  // never past the storage
    EXPECT_EQ(b.len(), b.cap() - 1);
    EXPECT_EQ(b.data()[b.len()], 0);
}

TEST(ByteBuf, AppendingItsOwnBytesSurvivesGrowth) {
    ByteBuf b;
    const std::string head(MiB - 10, 'h');
    b.append(head);
    b.data()[0] = 'S';
    // MiB - 10 + 1000 bytes do not fit in the first block, so the source pointer refers to storage
    // that growth replaces. The 'S' marks where the copy begins: it must turn up again at index
    // MiB - 10, followed by 999 'h'.
    b.append(b.data(), 1000);  // the storage moves while copying
    ASSERT_EQ(b.len(), MiB - 10 + 1000);
    EXPECT_EQ(b.cap(), 2 * MiB);
    EXPECT_EQ(b.data()[MiB - 10], 'S');
    EXPECT_EQ(b.view().substr(MiB - 9), std::string(999, 'h'));
}

// The failure rule: once growth fails the buffer holds nothing, and nothing
// appended later lands in it, so the text as a whole counts as failed.
TEST(ByteBuf, FailedGrowthEmptiesTheBufferForGood) {
    struct Case {
        const char* name;
        std::uint64_t limit;
        std::uint64_t ok, too_much;  // an append that fits, then one that does not
        std::uint64_t cap_before;
    };
    // The limit counts the terminator too. With a limit of 3 MiB, 2 MiB of text needs one byte
    // more than 2 MiB, and doubling to 4 MiB is cut back to 3; another MiB then misses by one
    // byte. In the last case 5 + (UINT64_MAX - 5) + 1 wraps to 0, which must not pass for a small
    // request.
    const Case cases[] = {
        {"past the limit", 2 * MiB, MiB, MiB, 2 * MiB},
        {"clamped to the limit", 3 * MiB, 2 * MiB, MiB, 3 * MiB},
        {"limit below the first block", 100, 99, 1, 100},
        {"zero limit", 0, 0, 0, 0},
        {"length would wrap", UINT64_MAX, 5, UINT64_MAX - 5, MiB},
    };
    for (const Case& c : cases) {
        ByteBuf b(c.limit);
        // A cap_before of 0 marks the limit where not even the terminator fits, so the empty
        // append is itself the failing call.
        if (c.cap_before > 0) {
            b.append(std::string(c.ok, 'a'));
            ASSERT_NE(b.data(), nullptr) << c.name;
            EXPECT_EQ(b.cap(), c.cap_before) << c.name;
            b.reserve(c.too_much);
        } else {
            b.append("");
        }
        EXPECT_EQ(b.data(), nullptr) << c.name;
        EXPECT_EQ(b.len(), 0u) << c.name;
        EXPECT_EQ(b.cap(), 0u) << c.name;
        EXPECT_TRUE(b.failed()) << c.name;
        // After a failure there is no storage, so each of these calls must leave the buffer empty,
        // and set_len must not write a terminator through the null pointer.
        b.append("later");
        vellix::buf_str(b, "text");
        b.reserve(1);
        b.set_len(3);
        EXPECT_EQ(b.data(), nullptr) << c.name;
        EXPECT_EQ(b.len(), 0u) << c.name;
        EXPECT_TRUE(b.view().empty()) << c.name;
        // Releasing the buffer does not clear the failure, so a caller may check for it
        // afterwards.
        b.release();
        EXPECT_TRUE(b.failed()) << c.name;
    }
}

TEST(ByteBuf, OutOfMemoryIsAFailureNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on impossible allocations";
#else
    ByteBuf b;
    b.append("abc");
    // The buffer already holds "abc", so this also checks that the old text is dropped when a
    // request of 2^62 bytes cannot be met.
    b.reserve(std::uint64_t{1} << 62);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(b.cap(), 0u);
    EXPECT_TRUE(b.failed());
#endif
}

}  // namespace
