// Atomic replacement of the output file: unnamed file, fsync, link and rename
// relative to the opened directory.
#include "write/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/fd.h"

namespace vellix {
namespace {

// As the kernel's own bound on links followed while opening one path.
constexpr int kMaxLinks = 40;
// Keeps the temporary name within NAME_MAX whatever the output's name.
constexpr std::size_t kMaxNameStem = 100;
constexpr int kMaxNameTries = 100;
// Named temporary files in flight at once (one per writing thread at most).
constexpr std::size_t kMaxNamedTemps = 1024;

thread_local int t_write_errno = 0;

// The state every write shares with stop_all_writes: the step that makes an
// output visible and the named temporary files are guarded by one mutex, so
// that an interrupt sees either the old file or the whole new one, and can
// remove what is left.
struct NamedTemp {
    int dir = -1;
    std::string name;
};
struct WriteGate {
    std::mutex m;
    bool stopped = false;
    std::array<NamedTemp, kMaxNamedTemps> named;
};
WriteGate& gate() {
    static WriteGate g;
    return g;
}

// The step of a write that failed, in the library's text and a user's words.
enum class WriteStep { open, write, finish };

bool fail(int err, WriteStep step, const char* path) {
    t_write_errno = err;
    static constexpr const char* kText[] = {"cannot write %s", "short write to %s",
                                            "close error on %s"};
    static constexpr const char* kWords[] = {"cannot write", "cannot write all of the output",
                                             "cannot finish writing the output"};
    const auto i = static_cast<std::size_t>(step);
    set_error(err == EINTR ? ErrorKind::interrupted : ErrorKind::cannot_write, kText[i], path);
    if (err == ENXIO)
        set_error_words("%s: no process is reading the pipe", kWords[i]);
    else if (err != 0)
        set_error_words("%s %s: %s", kWords[i], path, std::strerror(err));
    else
        set_error_words("%s %s", kWords[i], path);
    return false;
}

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

bool write_all(int fd, std::span<const ByteSlice> slices) {
    errno = 0;
    if (write_slices(fd, slices)) return true;
    t_write_errno = errno != 0 ? errno : ENOSPC;
    return false;
}

// A device or a pipe at the path is written through, as opening it would:
// renaming a regular file over it would replace the device node. Opened
// without blocking, so a FIFO that nobody reads fails (ENXIO) instead of
// hanging; the writes themselves then block as usual.
bool write_in_place(const char* shown, int dir, const std::string& base,
                    std::span<const ByteSlice> bytes) {
    Fd fd(::openat(dir, base.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return fail(errno, WriteStep::open, shown);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(errno, WriteStep::open, shown);
    if (!write_all(fd.get(), bytes)) return fail(t_write_errno, WriteStep::write, shown);
    if (!fd.close()) return fail(errno, WriteStep::finish, shown);
    return true;
}

// Whether an unnamed file can be given a name: linkat through /proc needs
// /proc mounted (AT_EMPTY_PATH would need a privilege).
bool proc_fd_links() {
    static const bool ok = ::access("/proc/self/fd", X_OK) == 0;
    return ok;
}

std::string proc_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The file being written: unnamed, or named and listed in the gate until
// it is renamed or removed.
class TempFile {
  public:
    TempFile(int dir, Fd fd, std::string name, std::size_t slot)
        : dir_(dir), fd_(std::move(fd)), name_(std::move(name)), slot_(slot) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (name_.empty()) return;
        const std::lock_guard lock(gate().m);
        forget_locked();
        if (!kept_) ::unlinkat(dir_, name_.c_str(), 0);
    }
    Fd& fd() { return fd_; }
    bool unnamed() const { return name_.empty(); }
    const std::string& name() const { return name_; }
    // With the gate held: the name now belongs to the output.
    void keep_locked() {
        kept_ = true;
        forget_locked();
    }

  private:
    void forget_locked() {
        if (slot_ < kMaxNamedTemps) gate().named[slot_] = NamedTemp{};
        slot_ = kMaxNamedTemps;
    }
    int dir_;
    Fd fd_;
    std::string name_;
    std::size_t slot_;
    bool kept_ = false;
};

std::optional<TempFile> create_temp(int dir, const std::string& base) {
    // 0666: the kernel applies the umask (and a default ACL) exactly as for
    // a file fopen creates.
    if (proc_fd_links()) {
        Fd fd(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (fd)
            return std::optional<TempFile>(std::in_place, dir, std::move(fd), "", kMaxNamedTemps);
        // EOPNOTSUPP, EISDIR on old kernels: a named file instead.
        if (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT) {
            t_write_errno = errno;
            return std::nullopt;
        }
    }
    const std::string stem = "." + base.substr(0, kMaxNameStem) + ".";
    for (int i = 0; i < kMaxNameTries; ++i) {
        std::string name = stem + random_suffix() + ".tmp";
        const std::lock_guard lock(gate().m);
        if (gate().stopped) {
            t_write_errno = EINTR;
            return std::nullopt;
        }
        std::size_t slot = 0;
        while (slot < kMaxNamedTemps && gate().named[slot].dir >= 0) ++slot;
        if (slot == kMaxNamedTemps) {
            t_write_errno = EMFILE;
            return std::nullopt;
        }
        Fd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd) {
            gate().named[slot] = NamedTemp{dir, name};
            return std::optional<TempFile>(std::in_place, dir, std::move(fd), std::move(name),
                                           slot);
        }
        if (errno != EEXIST) {
            t_write_errno = errno;
            return std::nullopt;
        }
    }
    t_write_errno = EEXIST;
    return std::nullopt;
}

// Makes the written file the output, with the gate held. An unnamed file is
// linked under its final name when that is free, else under a temporary name
// that is then renamed over the old file.
bool commit_locked(int dir, const std::string& base, TempFile& tmp) {
    if (gate().stopped) {
        errno = EINTR;
        return false;
    }
    if (!tmp.unnamed()) {
        if (::renameat(dir, tmp.name().c_str(), dir, base.c_str()) != 0) return false;
        tmp.keep_locked();
        return true;
    }
    const std::string source = proc_path(tmp.fd().get());
    if (::linkat(AT_FDCWD, source.c_str(), dir, base.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
    for (int i = 0; i < kMaxNameTries; ++i) {
        const std::string name =
            "." + base.substr(0, kMaxNameStem) + "." + random_suffix() + ".tmp";
        if (::linkat(AT_FDCWD, source.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (::renameat(dir, name.c_str(), dir, base.c_str()) == 0) return true;
        const int err = errno;
        ::unlinkat(dir, name.c_str(), 0);
        errno = err;
        return false;
    }
    errno = EEXIST;
    return false;
}

}  // namespace

int last_write_errno() noexcept {
    return t_write_errno;
}

void stop_all_writes() noexcept {
    WriteGate& g = gate();
    const std::lock_guard lock(g.m);
    g.stopped = true;
    for (NamedTemp& t : g.named) {
        if (t.dir < 0) continue;
        ::unlinkat(t.dir, t.name.c_str(), 0);
        t.dir = -1;
    }
}

bool write_file_atomic(const char* path, std::span<const ByteSlice> bytes,
                       const std::function<void()>& committed) {
    t_write_errno = 0;
    const auto target = resolve_target(path);
    const std::string base = target ? base_of(*target) : std::string();
    if (!target) return fail(ELOOP, WriteStep::open, path);
    if (base.empty() || base == "." || base == "..") return fail(EISDIR, WriteStep::open, path);
    // Read access lets the directory be flushed too; a directory we may only
    // search and write is still used.
    Fd dir(::open(dir_of(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) dir = Fd(::open(dir_of(*target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return fail(errno, WriteStep::open, path);

    struct stat st;
    const bool exists = ::fstatat(dir.get(), base.c_str(), &st, 0) == 0;
    if (!exists && errno != ENOENT) return fail(errno, WriteStep::open, path);
    if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR, WriteStep::open, path);
    if (exists && !S_ISREG(st.st_mode)) {
        if (!write_in_place(path, dir.get(), base, bytes)) return false;
        if (committed) committed();
        return true;
    }
    // Renaming would replace a file this process may not write to; opening
    // it for writing would have been refused.
    if (exists && ::faccessat(dir.get(), base.c_str(), W_OK, AT_EACCESS) != 0)
        return fail(errno, WriteStep::open, path);

    auto tmp = create_temp(dir.get(), base);
    if (!tmp) return fail(t_write_errno, WriteStep::open, path);
    const int fd = tmp->fd().get();
    // The replaced file's owner (where this process may give it) and its
    // permissions stay: replacing a private file must not widen who reads it.
    if (exists) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give a file away; keep our own.
        }
        (void)::fchmod(fd, st.st_mode & 0777);
    }
    if (!write_all(fd, bytes)) return fail(t_write_errno, WriteStep::write, path);
    // A full disk or a lost network mount may only show here, and a rename
    // before the data is on the disk could leave an empty file after a crash.
    if (::fsync(fd) != 0) return fail(errno, WriteStep::finish, path);
    {
        const std::lock_guard lock(gate().m);
        if (!commit_locked(dir.get(), base, *tmp)) return fail(errno, WriteStep::open, path);
        if (committed) committed();
    }
    if (!tmp->fd().close()) return fail(errno, WriteStep::finish, path);
    // The new name itself reaches the disk with the directory.
    (void)::fsync(dir.get());
    return true;
}

}  // namespace vellix
