// File intake: open without blocking (a FIFO must not hang the call), insist
// on a regular file, take the size, and read it all into one image (or map
// a large one).
#include "load/intake.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/fd.h"

namespace vellix {

namespace {

// More bytes than RAM and swap together cannot be held: refuse them before
// the allocation, which on Linux would appear to succeed.
bool fits_in_memory(std::uint64_t size) {
    struct sysinfo si {};
    if (::sysinfo(&si) != 0) return true;
    const std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    const std::uint64_t total =
        (static_cast<std::uint64_t>(si.totalram) + static_cast<std::uint64_t>(si.totalswap)) * unit;
    return size <= total;
}

}  // namespace

Intake read_file_image(const char* path, FileImage& out) {
    out = FileImage();
    const Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return Intake::CannotOpen;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Intake::CannotOpen;
    if (st.st_size <= 0) return Intake::Empty;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Mapped or read, the image must fit: a mapping filled at once is memory too.
    if (size > std::vector<std::uint8_t>().max_size() || !fits_in_memory(size)) {
        return Intake::ReadError;
    }
    if (size >= kMapFilesFrom) {
        // A private read-only mapping, filled now so that the scans do not
        // fault page by page; the pages stay the page cache's own.
        void* base = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ,
                            MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
        if (base != MAP_FAILED) {
            out = FileImage::mapped(static_cast<const std::uint8_t*>(base),
                                    static_cast<std::size_t>(size));
            return Intake::Ok;
        }
    }
    // Read into memory that is not zero-filled first: every byte is
    // written by the read, or the intake fails.
    const auto want = static_cast<std::size_t>(size);
    std::unique_ptr<std::uint8_t[]> block;
    try {
        block = std::make_unique_for_overwrite<std::uint8_t[]>(want);
    } catch (const std::bad_alloc&) {
        return Intake::ReadError;
    }
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd.get(), block.get() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < want) return Intake::ReadError;
    out = FileImage::filled(std::move(block), want);
    return Intake::Ok;
}

}  // namespace vellix
