// Building the scaled PDF and writing it to its path.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytebuf.h"
#include "base/error.h"
#include "load/doc.h"
#include "write/placement.h"
#include "write/scale_options.h"
#include "write/slice_write.h"

namespace vellix {

// The words for an output that outgrew its limit (or the memory it needed).
inline constexpr UserWords kOutputTooLarge{"the new file would be too large (or memory ran out)"};

// The output image may grow to this many bytes, or to kOutputInputMultiple
// times the input's size when that is more; past it the call fails with
// "failed to build output". Decoded content is counted as it is produced, so a
// file of small streams that each inflate a thousandfold stops here instead of
// running the machine out of memory.
inline constexpr std::uint64_t kOutputLimitFloor = std::uint64_t{2} << 30;  // 2 GiB
inline constexpr std::uint64_t kOutputInputMultiple = 4;

// The limit for an input of input_len bytes.
std::uint64_t output_limit(std::int64_t input_len);

// Builds the whole output file in out, which is replaced by a buffer bounded
// by limit (the decoded content of each page is bounded the same way). False
// with the error text set on failure; out's contents are then unusable.
[[nodiscard]] bool build_output(const PdfDoc& doc, const ScaleTarget& target,
                                const ScaleOptions& options, ByteBuf& out, std::uint64_t limit);
[[nodiscard]] bool build_output(const PdfDoc& doc, const ScaleTarget& target, ByteBuf& out,
                                std::uint64_t limit);

// The same as a list of slices in order: the text built in buf, and the
// stream data copied unchanged left where it lies in doc's image (unless the
// output is encrypted, which needs one flat image). The slices are valid
// while buf and doc are unchanged.
[[nodiscard]] bool build_output_slices(const PdfDoc& doc, const ScaleTarget& target,
                                       const ScaleOptions& options, ByteBuf& buf,
                                       std::vector<ByteSlice>& slices, std::uint64_t limit);

// The same with the limit output_limit(size of the input).
[[nodiscard]] bool build_output(const PdfDoc& doc, const ScaleTarget& target, ByteBuf& out);

// Builds the output and replaces out_path with it atomically. True on
// success (error text emptied), false on failure (message set; out_path
// untouched).
[[nodiscard]] bool scale_doc(const PdfDoc& doc, const char* out_path, const ScaleTarget& target,
                             const ScaleOptions& options = {});

}  // namespace vellix
