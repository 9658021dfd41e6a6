// The bytes of an input file, held in memory the loader owns: a vector, or
// a block the intake filled itself, so that the image is neither
// zero-filled nor copied on its way in, and stream data the output copies
// unchanged can be written straight from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vellix {

class FileImage {
  public:
    FileImage() = default;
    // Takes the bytes over (a conversion, so that an image in memory can be
    // assigned as it is).
    FileImage(std::vector<std::uint8_t> bytes);  // NOLINT(google-explicit-constructor)
    // Takes over a block of size bytes that the caller has filled (so that
    // reading a file into it needs no zero-filling first).
    static FileImage filled(std::unique_ptr<std::uint8_t[]> block, std::size_t size);
    // The same for a block from std::malloc (a byte buffer's storage given up).
    static FileImage filled_malloced(std::uint8_t* block, std::size_t size);
    ~FileImage() = default;
    FileImage(FileImage&& other) noexcept;
    FileImage& operator=(FileImage&& other) noexcept;
    // A copy holds its bytes in memory of its own.
    FileImage(const FileImage& other);
    FileImage& operator=(const FileImage& other);

    const std::uint8_t* data() const { return block_ ? block_.get() : bytes_.data(); }
    // The bytes to change where they stand (an encrypted file decrypted in place).
    std::uint8_t* writable_data() { return block_ ? block_.get() : bytes_.data(); }
    std::size_t size() const { return block_ ? block_size_ : bytes_.size(); }
    bool empty() const { return size() == 0; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + size(); }
    template <class It>
    void assign(It first, It last) {
        *this = FileImage(std::vector<std::uint8_t>(first, last));
    }
    friend bool operator==(const FileImage& a, const FileImage& b);

  private:
    std::vector<std::uint8_t> bytes_;
    // Frees a block as it was allocated.
    struct BlockFree {
        bool malloced;  // value-initialised (false) in an empty image
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t[], BlockFree> block_;
    std::size_t block_size_ = 0;
};

}  // namespace vellix
