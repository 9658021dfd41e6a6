// File intake: open without blocking (a FIFO must not hang the call), insist
// on a regular file, take the size, and read it all into one image; a file
// that changes while it is read is refused, never read half old, half new.
#include "load/intake.h"

#include <fcntl.h>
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
    // The image must fit in memory.
    if (size > std::vector<std::uint8_t>().max_size() || !fits_in_memory(size)) {
        return Intake::ReadError;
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
        if (n < 0) return Intake::ReadError;
        if (n == 0) return Intake::Changed;  // cut short under us
        got += static_cast<std::size_t>(n);
    }
    // Nothing past the size, and the same size and time after the read.
    std::uint8_t more = 0;
    ssize_t n = 0;
    do {
        n = ::read(fd.get(), &more, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Intake::ReadError;
    struct stat after {};
    if (n > 0 || ::fstat(fd.get(), &after) != 0 || after.st_size != st.st_size ||
        after.st_mtim.tv_sec != st.st_mtim.tv_sec || after.st_mtim.tv_nsec != st.st_mtim.tv_nsec)
        return Intake::Changed;
    out = FileImage::filled(std::move(block), want);
    return Intake::Ok;
}

}  // namespace vellix
