// Atomic replacement of the output file: temporary file, fsync, rename.
#include "write/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"

namespace vellix {
namespace {

// As the kernel's own bound on links followed while opening one path.
constexpr int kMaxLinks = 40;
// Keeps the temporary name within NAME_MAX whatever the output's name.
constexpr std::size_t kMaxNameStem = 100;
constexpr int kMaxNameTries = 100;

std::string dir_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that writing to path would create or replace: symbolic links
// followed, a dangling one to the name it points at. Nothing for a loop.
std::optional<std::string> resolve_target(std::string path) {
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(4096, '\0');
        for (;;) {
            const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
            if (n < 0) return path;
            if (static_cast<std::size_t>(n) < link.size()) {
                link.resize(static_cast<std::size_t>(n));
                break;
            }
            link.resize(link.size() * 2);
        }
        if (link.empty()) return path;
        path = link[0] == '/' ? link : dir_of(path) + "/" + link;
    }
    return std::nullopt;
}

// Enough to keep concurrent writers (threads, processes) apart; O_EXCL
// settles any collision.
std::string random_suffix() {
    static std::atomic<std::uint64_t> counter{0};
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::uint64_t x = counter.fetch_add(1, std::memory_order_relaxed);
    x = x * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(::getpid()) << 32;
    x ^= static_cast<std::uint64_t>(ts.tv_nsec) ^ static_cast<std::uint64_t>(ts.tv_sec) << 20;
    x ^= reinterpret_cast<std::uintptr_t>(&ts);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 10; ++i) {
        s += kDigits[x % 36];
        x /= 36;
    }
    return s;
}

// A device or a pipe at the path is written through, as opening it would:
// renaming a regular file over it would replace the device node.
bool write_in_place(const char* shown, const std::string& target,
                    std::span<const ByteSlice> bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        set_error("cannot write %s", shown);
        return false;
    }
    if (!write_slices(fd, bytes)) {
        set_error("short write to %s", shown);
        if (::close(fd) != 0) set_error("close error on %s", shown);
        return false;
    }
    if (::close(fd) != 0) {
        set_error("close error on %s", shown);
        return false;
    }
    return true;
}

// Removes the temporary file unless it was handed over.
class TempFile {
  public:
    explicit TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Closes the descriptor; false when close reports an error.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void keep() { kept_ = true; }

  private:
    std::string path_;
    int fd_;
    bool kept_ = false;
};

std::optional<TempFile> create_temp(const std::string& dir, const std::string& base) {
    const std::string stem = dir + "/." + base.substr(0, kMaxNameStem) + ".";
    for (int i = 0; i < kMaxNameTries; ++i) {
        std::string path = stem + random_suffix() + ".tmp";
        // 0666 with O_CREAT: the kernel applies the umask (and a default
        // ACL) exactly as for a file fopen creates.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return std::optional<TempFile>(std::in_place, std::move(path), fd);
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool write_file_atomic(const char* path, std::span<const ByteSlice> slices) {
    const auto target = resolve_target(path);
    const std::string base = target ? base_of(*target) : std::string();
    if (!target || base.empty() || base == "." || base == "..") {
        set_error("cannot write %s", path);
        return false;
    }
    struct stat st;
    const bool exists = ::stat(target->c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        set_error("cannot write %s", path);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) return write_in_place(path, *target, slices);
    // Renaming would replace a file this process may not write to; opening
    // it for writing would have been refused.
    if (exists && ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) {
        set_error("cannot write %s", path);
        return false;
    }

    const std::string dir = dir_of(*target);
    auto tmp = create_temp(dir, base);
    if (!tmp) {
        set_error("cannot write %s", path);
        return false;
    }
    // The replaced file's owner (where this process may give it) and its
    // permissions stay: replacing a private file must not widen who reads it.
    if (exists) {
        if (::fchown(tmp->fd(), st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give a file away; keep our own.
        }
        (void)::fchmod(tmp->fd(), st.st_mode & 0777);
    }
    if (!write_slices(tmp->fd(), slices)) {
        set_error("short write to %s", path);
        return false;
    }
    // A full disk or a lost network mount may only show here, and a rename
    // before the data is on the disk could leave an empty file after a crash.
    if (::fsync(tmp->fd()) != 0 || !tmp->close()) {
        set_error("close error on %s", path);
        return false;
    }
    if (::rename(tmp->path().c_str(), target->c_str()) != 0) {
        set_error("cannot write %s", path);
        return false;
    }
    tmp->keep();
    // The new name itself reaches the disk with the directory.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace vellix
