// Reading a whole input file into memory.
#pragma once

#include <cstdint>
#include <vector>

namespace vellix {

enum class Intake {
    Ok,
    CannotOpen,  // missing, unreadable, or not a regular file
    Empty,       // size 0 or unknown
    ReadError,   // no memory for the image, or fewer bytes arrived than the size
};

// Reads the regular file at path into image. Nothing is read from a
// directory, a device or a pipe.
Intake read_file_image(const char* path, std::vector<std::uint8_t>& image);

}  // namespace vellix
