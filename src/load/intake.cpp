// File intake: open without blocking (a FIFO must not hang the call), insist
// on a regular file, take the size, and read it all into one image.
#include "load/intake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <new>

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

Intake read_file_image(const char* path, std::vector<std::uint8_t>& image) {
    image.clear();
    const Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return Intake::CannotOpen;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Intake::CannotOpen;
    if (st.st_size <= 0) return Intake::Empty;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > image.max_size() || !fits_in_memory(size)) return Intake::ReadError;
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
    if (got < image.size()) {
        std::vector<std::uint8_t>().swap(image);
        return Intake::ReadError;
    }
    return Intake::Ok;
}

}  // namespace vellix
