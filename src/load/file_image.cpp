// Owning or mapping the bytes of an input file.
#include "load/file_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <utility>

namespace vellix {

// Holds a file's bytes in one of three ways: a vector, a heap block or a memory mapping, with
// map_size_ serving both of the last two. A move hands the holder over, while a copy puts the
// bytes in a new vector. The destructor and move assignment both go through release(), so a
// mapping is unmapped once, by its last holder.
FileImage::FileImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

FileImage FileImage::mapped(const std::uint8_t* base, std::size_t size) {
    FileImage f;
    f.map_ = base;
    f.map_size_ = size;
    return f;
}

FileImage FileImage::filled(std::unique_ptr<std::uint8_t[]> block, std::size_t size) {
    FileImage f;
    f.block_ = std::move(block);
    f.map_size_ = size;
    return f;
}

FileImage::~FileImage() {
    release();
}

void FileImage::release() {
    if (map_) ::munmap(const_cast<std::uint8_t*>(map_), map_size_);
    map_ = nullptr;
    block_.reset();
    map_size_ = 0;
}

FileImage::FileImage(FileImage&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      block_(std::move(other.block_)),
      map_(other.map_),
      map_size_(other.map_size_) {
    // The source must forget the mapping, or its destructor would unmap pages this object still
    // reads.
    other.map_ = nullptr;
    other.map_size_ = 0;
}

FileImage& FileImage::operator=(FileImage&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = std::move(other.bytes_);
        block_ = std::move(other.block_);
        map_ = other.map_;
        map_size_ = other.map_size_;
        other.map_ = nullptr;
        other.map_size_ = 0;
    }
    return *this;
}

FileImage::FileImage(const FileImage& other) : bytes_(other.begin(), other.end()) {}

FileImage& FileImage::operator=(const FileImage& other) {
    // The copy is complete before the move assignment releases the old bytes, so a failed
    // allocation leaves this object unchanged.
    if (this != &other) *this = FileImage(std::vector<std::uint8_t>(other.begin(), other.end()));
    return *this;
}

bool operator==(const FileImage& a, const FileImage& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace vellix
