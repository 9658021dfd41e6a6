// Reading an input: a regular file in one read of its size, anything else
// (standard input, a pipe, a process substitution) until its end.
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "base/error.h"
#include "base/fd.h"
#include "load/intake.h"
#include "report.h"

namespace vellix::cli {
namespace {

constexpr std::size_t kStreamChunk = std::size_t{1} << 20;

// Reads fd to its end; an errno, or 0.
int read_all(int fd, std::vector<std::uint8_t>& image, std::size_t expected) {
    // One byte past a regular file's size lets its end be seen without growing
    // (and copying) the image.
    image.resize(expected > 0 ? expected + 1 : kStreamChunk);
    std::size_t got = 0;
    for (;;) {
        if (got == image.size()) image.resize(image.size() * 2);
        const ssize_t n = ::read(fd, image.data() + got, image.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    image.resize(got);
    return 0;
}

}  // namespace

Failure load_input(const std::string& name, PdfDoc& doc, const LoadOptions& load) {
    std::vector<std::uint8_t> image;
    Fd owned;
    int fd = STDIN_FILENO;
    if (name != "-") {
        // Without blocking: a FIFO with no writer must not hang the command.
        owned = Fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (!owned) return {ErrorKind::cannot_read, with_system_reason("cannot open", errno)};
        fd = owned.get();
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {ErrorKind::cannot_read, with_system_reason("cannot read", errno)};
    if (S_ISDIR(st.st_mode))
        return {ErrorKind::cannot_read, with_system_reason("cannot read", EISDIR)};
    const std::string shown = shown_name(name);
    if (S_ISREG(st.st_mode) && name != "-") {
        // The loader's own intake: a large file is mapped, not copied.
        FileImage file;
        errno = 0;
        switch (read_file_image(name.c_str(), file)) {
            case Intake::Ok:
                if (!doc_load_file_image(std::move(file), shown.c_str(), doc, load))
                    return last_failure();
                return {};
            case Intake::Empty:
                return {ErrorKind::not_pdf, "the file is empty"};
            case Intake::CannotOpen:
                return {ErrorKind::cannot_read,
                        with_system_reason("cannot open", errno != 0 ? errno : EACCES)};
            case Intake::ReadError:
                return {ErrorKind::cannot_read,
                        with_system_reason("cannot read", errno != 0 ? errno : ENOMEM)};
        }
    }
    try {
        const std::size_t expected =
            S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
        if (const int err = read_all(fd, image, expected))
            return {ErrorKind::cannot_read, with_system_reason("cannot read", err)};
    } catch (const std::bad_alloc&) {
        return {ErrorKind::limit, "out of memory reading the file"};
    }
    if (image.empty()) return {ErrorKind::not_pdf, "the file is empty"};
    if (!doc_load_image(std::move(image), shown.c_str(), doc, load)) return last_failure();
    return {};
}

}  // namespace vellix::cli
