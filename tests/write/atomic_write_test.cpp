// The atomic writer's edges: a FIFO that nobody reads, a path near PATH_MAX,
// the errno behind a failure, and writes after an interrupt has stopped them.
#include "write/atomic_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "support/fixture.h"

namespace {

namespace fs = std::filesystem;

vellix::Bytes bytes_of(const std::string& s) {
    return vellix::Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Without a reader the write fails at once instead of waiting for one; with
// a reader the bytes go through the FIFO, which stays a FIFO.
TEST(AtomicWrite, FifoWithoutReaderFailsAtOnce) {
    const vtest::TempDir dir;
    const std::string fifo = dir.join("pipe.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(vellix::write_file_atomic(fifo.c_str(), bytes_of("abc")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(vellix::error_text(), "cannot write " + fifo);
    EXPECT_EQ(vellix::last_write_errno(), ENXIO);

    std::string got;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buf[64];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
        if (fd >= 0) ::close(fd);
    });
    // The reader's open may come a moment later: retry while nobody reads.
    bool ok = false;
    for (int i = 0; i < 500 && !ok; ++i) {
        ok = vellix::write_file_atomic(fifo.c_str(), bytes_of("through the pipe"));
        if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.join();
    EXPECT_TRUE(ok) << vellix::error_text();
    EXPECT_EQ(got, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// An output path a few bytes short of PATH_MAX is written: every step is
// relative to the opened directory, so a temporary name cannot make it too
// long.
TEST(AtomicWrite, PathNearPathMax) {
    const vtest::TempDir dir;
    std::string deep = dir.path().string();
    const std::string name = std::string(60, 'n') + ".pdf";
    // Folders of 200 bytes until the path, with the file's name, is 4090 bytes.
    while (deep.size() + 1 + name.size() < 4090) {
        const std::size_t left = 4090 - (deep.size() + 1 + name.size());
        deep += "/" + std::string(std::min<std::size_t>(200, left - 1 > 0 ? left - 1 : 1), 'd');
    }
    std::error_code ec;
    fs::create_directories(deep, ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string path = deep + "/" + name;
    ASSERT_LT(path.size(), static_cast<std::size_t>(PATH_MAX));
    ASSERT_GT(path.size() + 16, static_cast<std::size_t>(PATH_MAX) - 8);
    EXPECT_TRUE(vellix::write_file_atomic(path.c_str(), bytes_of("first"))) << vellix::error_text();
    EXPECT_TRUE(vellix::write_file_atomic(path.c_str(), bytes_of("second")))
        << vellix::error_text();
    EXPECT_EQ(vtest::read_file(path), "second");
    EXPECT_EQ(listing(deep), std::vector<std::string>{name});
}

TEST(AtomicWrite, FailureKeepsTheSystemsReason) {
    const vtest::TempDir dir;
    const std::string in_missing = dir.join("no/such/folder/out.pdf");
    EXPECT_FALSE(vellix::write_file_atomic(in_missing.c_str(), bytes_of("x")));
    EXPECT_EQ(vellix::error_text(), "cannot write " + in_missing);
    EXPECT_EQ(vellix::last_write_errno(), ENOENT);
    fs::create_directory(dir.join("folder.pdf"));
    EXPECT_FALSE(vellix::write_file_atomic(dir.join("folder.pdf").c_str(), bytes_of("x")));
    EXPECT_EQ(vellix::last_write_errno(), EISDIR);
}

// After stop_all_writes (an interrupt) nothing more becomes visible and
// nothing is left behind; what was written before stays. In a child process,
// since the stop lasts for the process.
TEST(AtomicWrite, StoppedWritesLeaveNothing) {
    const vtest::TempDir dir;
    const std::string done = dir.join("done.pdf"), later = dir.join("later.pdf");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!vellix::write_file_atomic(done.c_str(), bytes_of("finished"))) _exit(1);
        vellix::stop_all_writes();
        if (vellix::write_file_atomic(later.c_str(), bytes_of("too late"))) _exit(2);
        if (vellix::last_write_errno() != EINTR) _exit(3);
        if (vellix::write_file_atomic(done.c_str(), bytes_of("replaced"))) _exit(4);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"done.pdf"});
    EXPECT_EQ(vtest::read_file(done), "finished");
}

}  // namespace
