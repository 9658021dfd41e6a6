// File intake: open without blocking (a FIFO must not hang the call), insist
// on a regular file, take the size, and read it all into one image.
#include "load/intake.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
    std::vector<std::uint8_t> image;
    // Mapped or read, the image must fit: a mapping filled at once is memory too.
    if (size > image.max_size() || !fits_in_memory(size)) return Intake::ReadError;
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
    try {
        image.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return Intake::ReadError;
    }
    std::size_t got = 0;
    while (got < image.size()) {
        const ssize_t n = ::read(fd.get(), image.data() + got, image.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < image.size()) return Intake::ReadError;
    out = FileImage(std::move(image));
    return Intake::Ok;
}

}  // namespace vellix
