// Writing an output that lies in several places (its own buffer, runs of the
// input image) with writev, so that bytes copied unchanged from the input are
// not copied once more in memory on their way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "crypt/object_cipher.h"
#include "lex/bytes.h"

namespace vellix {

// The encryption a slice is written through: stream data of object (num,
// gen) under its own key, encrypted a piece at a time as it goes out.
struct SliceSeal {
    const ObjectCipher* cipher = nullptr;
    CryptMethod method = CryptMethod::Identity;
    std::int64_t num = 0, gen = 0;
    std::uint64_t seq = 0;
};

// A run of bytes that stays valid until the write is done. When sealed,
// data and size are the plain bytes, and what is written is their encryption.
struct ByteSlice {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    SliceSeal seal{};

    bool sealed() const { return seal.cipher != nullptr; }
};

// How many bytes the slice puts into the file.
std::uint64_t written_size(const ByteSlice& s);

// Hands the bytes the slices stand for to fn in order, sealed slices
// encrypted a block of a few MiB at a time; stops when fn returns false. False
// when fn did, or when a cipher refused its key.
bool for_each_piece(std::span<const ByteSlice> slices, const std::function<bool(Bytes)>& fn);

// Writes every slice to fd in order (sealed ones encrypted on the way), as many at a time as the
// kernel takes, resuming after short writes and interrupted calls. False on an error or a write
// that moves nothing.
bool write_slices(int fd, std::span<const ByteSlice> slices);

}  // namespace vellix
