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
    ReadError,   // no memory for the image, or the read failed
    Changed,     // the file shrank, grew or was written to while it was read
};

// Reads the regular file at path into image. Nothing is read from a
// directory, a device or a pipe. The file is read, never mapped: a mapped
// file that another process truncates faults the reader (SIGBUS) wherever
// it next touches the lost pages, while a read sees the change as a short
// or a long read, or as a new size or time after it.
Intake read_file_image(const char* path, FileImage& image);

}  // namespace vellix
