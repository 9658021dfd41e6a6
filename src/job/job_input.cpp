// Reading an input: a regular file through the loader's intake (mapped when
// large), anything else (standard input, a pipe, a process substitution)
// until its end.
#include "job/job_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "base/fd.h"
#include "load/intake.h"

namespace vellix {
namespace {

constexpr std::size_t kStreamChunk = std::size_t{1} << 20;

// "REASON: strerror(err)", e.g. "cannot open: No such file or directory".
Failure cannot_read(const char* reason, int err) {
    std::string words(reason);
    if (err != 0) words.append(": ").append(std::strerror(err));
    return {ErrorKind::cannot_read, std::move(words)};
}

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

Failure load_bytes(std::vector<std::uint8_t> image, const std::string& name, PdfDoc& doc,
                   const LoadOptions& load) {
    if (image.empty()) return {ErrorKind::not_pdf, "the file is empty"};
    if (!doc_load_image(std::move(image), name.c_str(), doc, load)) return last_failure();
    return {};
}

// path: the file fd was opened from, or null.
Failure load_descriptor(int fd, const std::string* path, const std::string& name, PdfDoc& doc,
                        const LoadOptions& load) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return cannot_read("cannot read", errno);
    if (S_ISDIR(st.st_mode)) return cannot_read("cannot read", EISDIR);
    if (S_ISREG(st.st_mode) && path) {
        // The loader's own intake, which refuses a file that changes under it.
        FileImage file;
        errno = 0;
        switch (read_file_image(path->c_str(), file)) {
            case Intake::Ok:
                if (!doc_load_file_image(std::move(file), name.c_str(), doc, load))
                    return last_failure();
                return {};
            case Intake::Empty:
                return {ErrorKind::not_pdf, "the file is empty"};
            case Intake::CannotOpen:
                return cannot_read("cannot open", errno != 0 ? errno : EACCES);
            case Intake::ReadError:
                return cannot_read("cannot read", errno != 0 ? errno : ENOMEM);
            case Intake::Changed:
                return {ErrorKind::cannot_read, "the file changed while it was read"};
        }
    }
    std::vector<std::uint8_t> image;
    try {
        const std::size_t expected =
            S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
        if (const int err = read_all(fd, image, expected)) return cannot_read("cannot read", err);
    } catch (const std::bad_alloc&) {
        return {ErrorKind::limit, "out of memory reading the file"};
    }
    return load_bytes(std::move(image), name, doc, load);
}

}  // namespace

Failure load_input(InputSource source, PdfDoc& doc, const LoadOptions& load) {
    if (auto* mem = std::get_if<InputSource::Memory>(&source.from))
        return load_bytes(std::move(mem->bytes), source.name, doc, load);
    if (auto* d = std::get_if<InputSource::Descriptor>(&source.from))
        return load_descriptor(d->fd, nullptr, source.name, doc, load);
    const std::string& path = std::get<InputSource::Path>(source.from).path;
    // Without blocking: a FIFO with no writer must not hang the job.
    const Fd owned(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!owned) return cannot_read("cannot open", errno);
    const int flags = ::fcntl(owned.get(), F_GETFL);
    if (flags >= 0) (void)::fcntl(owned.get(), F_SETFL, flags & ~O_NONBLOCK);
    return load_descriptor(owned.get(), &path, source.name, doc, load);
}

}  // namespace vellix
