// Paths that name no regular file are refused when opened, without reading:
// a FIFO without a writer must not block the call, a device must not be
// read forever.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "hostile/call_check.h"
#include "support/fixture.h"
#include "vellix.h"

namespace {

TEST(SpecialFiles, RefusedWithoutReading) {
    vtest::TempDir dir;
    const std::string fifo = dir.join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = dir.file("out.pdf", "earlier output\n");
    for (const std::string& in :
         {fifo, dir.path().string(), std::string("/dev/zero"), std::string("/dev/urandom"),
          std::string("/dev/null"), dir.join("missing.pdf")}) {
        SCOPED_TRACE(in);
        EXPECT_EQ(vellix_page_size(in.c_str(), 1), nullptr);
        const std::string msg = vellix_last_error();
        EXPECT_TRUE(vhostile::is_known_message(msg) && msg.ends_with(in)) << msg;
        EXPECT_EQ(vellix_to_size(in.c_str(), out.c_str(), 0), 0);
        EXPECT_EQ(vellix_last_error(), msg);
        EXPECT_EQ(vtest::read_file(out), "earlier output\n");
    }
}

}  // namespace
