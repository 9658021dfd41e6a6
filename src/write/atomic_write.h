// Replacing a file with new contents so that a failure never leaves it
// damaged: the bytes go to a new file beside it, reach the disk, and only
// then take its name.
#pragma once

#include <span>

#include "lex/bytes.h"
#include "write/slice_write.h"

namespace vellix {

// Writes bytes (the slices in order) to path: a fresh temporary file in path's directory, flushed
// to the disk and renamed over path. A symbolic link at path is replaced at
// its target, as writing through the link would. A new file gets the mode
// creating it would give (0666 less the umask); an existing file keeps its
// permission bits. On failure the temporary file is removed, path is as it
// was, and the message is "cannot write %s", "short write to %s" or
// "close error on %s" with path.
bool write_file_atomic(const char* path, std::span<const ByteSlice> slices);
inline bool write_file_atomic(const char* path, Bytes bytes) {
    const ByteSlice whole{bytes.data(), bytes.size()};
    return write_file_atomic(path, std::span<const ByteSlice>(&whole, 1));
}

}  // namespace vellix
