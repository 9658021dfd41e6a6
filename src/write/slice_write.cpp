// writev over a list of slices, in batches the kernel accepts.
#include "write/slice_write.h"

#include <sys/uio.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace vellix {
namespace {

// Requests per call (the kernel refuses more than IOV_MAX) and bytes per
// call (Linux moves at most about 2 GiB in one).
constexpr std::size_t kMaxIov = IOV_MAX < 1024 ? IOV_MAX : 1024;
constexpr std::size_t kMaxBatchBytes = std::size_t{1} << 30;

}  // namespace

bool write_slices(int fd, std::span<const ByteSlice> slices) {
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

}  // namespace vellix
