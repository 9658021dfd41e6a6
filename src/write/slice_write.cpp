// writev over a list of slices, in batches the kernel accepts.
#include "write/slice_write.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "crypt/piecewise_encryptor.h"

namespace vellix {
namespace {

// Requests per call (the kernel refuses more than IOV_MAX) and bytes per
// call (Linux moves at most about 2 GiB in one).
constexpr std::size_t kMaxIov = IOV_MAX < 1024 ? IOV_MAX : 1024;
constexpr std::size_t kMaxBatchBytes = std::size_t{1} << 30;
// Plain bytes encrypted per step of a sealed slice (a multiple of the AES block).
constexpr std::size_t kSealStep = std::size_t{4} << 20;

bool write_plain(int fd, std::span<const ByteSlice> slices) {
    std::vector<iovec> iov;
    iov.reserve(kMaxIov);
    std::size_t next = 0;     // the first slice not yet fully written
    std::size_t skipped = 0;  // bytes of slices[next] already written
    while (next < slices.size()) {
        iov.clear();
        std::size_t batch = 0;
        for (std::size_t i = next; i < slices.size() && iov.size() < kMaxIov; ++i) {
            std::size_t size = slices[i].size - (i == next ? skipped : 0);
            if (size == 0) continue;
            if (size > kMaxBatchBytes - batch) size = kMaxBatchBytes - batch;
            const std::uint8_t* p = slices[i].data + (i == next ? skipped : 0);
            iov.push_back(iovec{const_cast<std::uint8_t*>(p), size});
            batch += size;
            if (batch == kMaxBatchBytes) break;
        }
        if (iov.empty()) return true;  // only empty slices were left
        const ssize_t w = ::writev(fd, iov.data(), static_cast<int>(iov.size()));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        // Step over what was written: whole slices, then part of one.
        auto left = static_cast<std::size_t>(w);
        while (next < slices.size() && left >= slices[next].size - skipped) {
            left -= slices[next].size - skipped;
            skipped = 0;
            ++next;
        }
        skipped += left;
    }
    return true;
}

// Encrypts s a step at a time, handing each step's result to fn.
bool seal_pieces(const ByteSlice& s, const std::function<bool(Bytes)>& fn) {
    const SliceSeal& seal = s.seal;
    PiecewiseEncryptor enc(*seal.cipher, seal.method, seal.num, seal.gen, seal.seq);
    std::vector<std::uint8_t> out;
    out.reserve(std::min(s.size, kSealStep) + 64);
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(kSealStep, s.size - at);
        out.clear();
        if (!enc.next(Bytes(s.data + at, n), at + n == s.size, out)) return false;
        if (!out.empty() && !fn(Bytes(out.data(), out.size()))) return false;
        at += n;
    } while (at < s.size);
    return true;
}

}  // namespace

std::uint64_t written_size(const ByteSlice& s) {
    return s.sealed() ? encrypted_size(s.seal.method, s.size) : s.size;
}

bool for_each_piece(std::span<const ByteSlice> slices, const std::function<bool(Bytes)>& fn) {
    for (const ByteSlice& s : slices) {
        if (s.sealed()) {
            if (!seal_pieces(s, fn)) return false;
        } else if (s.size > 0 && !fn(Bytes(s.data, s.size))) {
            return false;
        }
    }
    return true;
}

bool write_slices(int fd, std::span<const ByteSlice> slices) {
    // Runs of plain slices go out with writev; a sealed one step by step.
    std::size_t from = 0;
    for (std::size_t i = 0; i <= slices.size(); ++i) {
        if (i < slices.size() && !slices[i].sealed()) continue;
        if (!write_plain(fd, slices.subspan(from, i - from))) return false;
        if (i == slices.size()) break;
        const auto write_step = [fd](Bytes b) {
            const ByteSlice step{b.data(), b.size()};
            return write_plain(fd, std::span<const ByteSlice>(&step, 1));
        };
        if (!seal_pieces(slices[i], write_step)) return false;
        from = i + 1;
    }
    return true;
}

}  // namespace vellix
