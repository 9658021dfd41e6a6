// Replacing a file with new contents so that a failure never leaves it
// damaged: the bytes go to an unnamed file in the same directory, reach the
// disk, and only then take its name.
#pragma once

#include <functional>
#include <span>

#include "lex/bytes.h"
#include "write/slice_write.h"

namespace vellix {

// Writes bytes to path: an unnamed file (O_TMPFILE) in path's directory,
// flushed to the disk and linked over path, so that nothing is left behind
// even when the process is killed; where the file system has no unnamed
// files, a hidden temporary name is used and removed on every failure. The
// directory is opened once and every step is relative to it, so a path the
// system accepts is never made too long by a temporary name. A symbolic link
// at path is replaced at its target, as writing through the link would. A new
// file gets the mode creating it would give (0666 less the umask); an
// existing file keeps its permission bits. A device or a FIFO at path is
// written through; a FIFO with no reader fails at once instead of waiting.
// On failure path is as it was and the message is "cannot write %s", "short
// write to %s" or "close error on %s" with path.
// The bytes may be given as slices, written in order. committed() is called
// in the step that makes the output visible, so that stop_all_writes() sees
// the output and the call together or neither.
bool write_file_atomic(const char* path, std::span<const ByteSlice> bytes,
                       const std::function<void()>& committed);
inline bool write_file_atomic(const char* path, std::span<const ByteSlice> bytes) {
    return write_file_atomic(path, bytes, {});
}
inline bool write_file_atomic(const char* path, Bytes bytes,
                              const std::function<void()>& committed) {
    const ByteSlice whole{bytes.data(), bytes.size()};
    return write_file_atomic(path, std::span<const ByteSlice>(&whole, 1), committed);
}
inline bool write_file_atomic(const char* path, Bytes bytes) {
    return write_file_atomic(path, bytes, {});
}

// The errno of the calling thread's last failed write_file_atomic, or 0.
int last_write_errno() noexcept;

// For a process that is being interrupted: waits for a write that is just
// making its output visible, removes every temporary file still named, and
// makes every later write fail with EINTR. Outputs already written stay.
void stop_all_writes() noexcept;

}  // namespace vellix
