// Writing an output that lies in several places (its own buffer, runs of the
// input image) with writev, so that bytes copied unchanged from the input are
// not copied once more in memory on their way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vellix {

// A run of bytes that stays valid until the write is done.
struct ByteSlice {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Writes every slice to fd in order, as many at a time as the kernel takes,
// resuming after short writes and interrupted calls. False on an error or a
// write that moves nothing.
bool write_slices(int fd, std::span<const ByteSlice> slices);

}  // namespace vellix
