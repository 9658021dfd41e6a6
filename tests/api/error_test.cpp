// The error text: its emptying rules, its 1023-byte cut and its per-thread life.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/error.h"
#include "vellix.h"

namespace {

// Exercises the error text through the public calls, with messages planted by vellix::set_error.
// The text belongs to a thread, so the check of its initial state runs in a fresh thread, where no
// earlier test can have left a message, and the check of separation plants one message in each of
// two threads.
TEST(ErrorText, StartsEmptyAndNonNull) {
    std::thread([] {
        const char* e = vellix_last_error();
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e, "");
    }).join();
}

TEST(ErrorText, InitAndCleanupEmptyIt) {
    vellix::set_error("cannot open %s", "x.pdf");
    EXPECT_STREQ(vellix_last_error(), "cannot open x.pdf");
    EXPECT_EQ(vellix_init(), 1);
    EXPECT_STREQ(vellix_last_error(), "");
    vellix::set_error("again");
    vellix_cleanup();
    EXPECT_STREQ(vellix_last_error(), "");
    // Leaves the library initialised for tests that run later in the same process.
    EXPECT_EQ(vellix_init(), 1);
}

TEST(ErrorText, LongMessageIsCutAt1023Bytes) {
    const std::string path(5000, 'p');
    vellix::set_error("cannot open %s", path.c_str());
    const std::string got = vellix_last_error();
    ASSERT_EQ(got.size(), 1023u);
    // The prefix takes 12 bytes, so 1011 of the 5000 path bytes survive.
    EXPECT_EQ(got, ("cannot open " + path).substr(0, 1023));
}

TEST(ErrorText, IsPerThreadWithAStableAddress) {
    const char* here = vellix_last_error();
    EXPECT_EQ(here, vellix_last_error());
    vellix::set_error("main thread");
    const char* there = nullptr;
    std::string seen;
    std::thread([&] {
        vellix::set_error("other thread");
        there = vellix_last_error();
        // The text is copied while its thread still runs; after the join, there is compared as an
        // address but not read.
        seen = there;
    }).join();
    EXPECT_NE(here, there);
    EXPECT_EQ(seen, "other thread");
    EXPECT_STREQ(vellix_last_error(), "main thread");
}

}  // namespace
