// Reading a whole input file into memory.
#pragma once

#include <cstdint>
#include <vector>

#include "load/file_image.h"

namespace vellix {

enum class Intake {
    Ok,
    CannotOpen,  // missing, unreadable, or not a regular file
    Empty,       // size 0 or unknown
    ReadError,   // no memory for the image, or fewer bytes arrived than the size
};

// Files this large are mapped rather than read: reading would have the
// kernel zero-fill and then copy every page of the image.
inline constexpr std::uint64_t kMapFilesFrom = std::uint64_t{16} << 20;

// Reads the regular file at path into image (or maps it, from kMapFilesFrom
// bytes on). Nothing is read from a directory, a device or a pipe.
Intake read_file_image(const char* path, FileImage& image);

}  // namespace vellix
