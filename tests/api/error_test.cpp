// The error text: its emptying rules, its 1023-byte cut and its per-thread life;
// the kind and the user's words recorded beside it.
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
    vellix::set_error(vellix::ErrorKind::internal, "cannot open %s", "x.pdf");
    EXPECT_STREQ(vellix_last_error(), "cannot open x.pdf");
    EXPECT_EQ(vellix_init(), 1);
    EXPECT_STREQ(vellix_last_error(), "");
    vellix::set_error(vellix::ErrorKind::internal, "again");
    vellix_cleanup();
    EXPECT_STREQ(vellix_last_error(), "");
    EXPECT_EQ(vellix_init(), 1);
}

TEST(ErrorText, LongMessageIsCutAt1023Bytes) {
    const std::string path(5000, 'p');
    vellix::set_error(vellix::ErrorKind::internal, "cannot open %s", path.c_str());
    const std::string got = vellix_last_error();
    ASSERT_EQ(got.size(), 1023u);
    EXPECT_EQ(got, ("cannot open " + path).substr(0, 1023));
}

TEST(ErrorText, IsPerThreadWithAStableAddress) {
    const char* here = vellix_last_error();
    EXPECT_EQ(here, vellix_last_error());
    vellix::set_error(vellix::ErrorKind::internal, "main thread");
    const char* there = nullptr;
    std::string seen;
    std::thread([&] {
        vellix::set_error(vellix::ErrorKind::internal, "other thread");
        there = vellix_last_error();
        seen = there;
    }).join();
    EXPECT_NE(here, there);
    EXPECT_EQ(seen, "other thread");
    EXPECT_STREQ(vellix_last_error(), "main thread");
}

TEST(ErrorText, KindAndWordsTravelWithTheText) {
    using vellix::ErrorKind;
    vellix::set_file_error(ErrorKind::password_needed, "in.pdf", "a password is needed (%s)",
                           "RC4");
    EXPECT_STREQ(vellix_last_error(), "a password is needed (RC4): in.pdf");
    EXPECT_STREQ(vellix::error_words(), "a password is needed (RC4)");
    EXPECT_EQ(vellix::error_kind(), ErrorKind::password_needed);
    vellix::set_error(ErrorKind::damaged, vellix::UserWords{"damaged PDF"}, "obj %d broken", 7);
    EXPECT_STREQ(vellix_last_error(), "obj 7 broken");
    EXPECT_STREQ(vellix::error_words(), "damaged PDF");
    EXPECT_EQ(vellix::error_kind(), ErrorKind::damaged);
    vellix::set_error(ErrorKind::usage, "plain %s", "text");
    EXPECT_STREQ(vellix::error_words(), "plain text");
    vellix::set_error_words("other %d", 2);
    EXPECT_STREQ(vellix_last_error(), "plain text");
    EXPECT_STREQ(vellix::error_words(), "other 2");
    vellix::clear_error();
    EXPECT_EQ(vellix::error_kind(), ErrorKind::none);
    EXPECT_STREQ(vellix::error_words(), "");
}

}  // namespace
