// The predictors of /DecodeParms that Flate and LZW data may carry: TIFF
// predictor 2 (each sample the difference from the one to its left) and the
// PNG predictors 10-15 (a filter-type byte before each row).
#pragma once

#include <cstdint>

#include "base/bytebuf.h"
#include "inflate/decode_end.h"
#include "lex/bytes.h"

namespace vellix {

struct PredictorParams {
    std::int64_t predictor = 1;  // 1: none
    std::int64_t colors = 1;
    std::int64_t bits = 8;  // /BitsPerComponent
    std::int64_t columns = 1;
};

// Whether the parameters describe rows this decoder can undo: a known
// predictor, 1 to 32 colors, 1, 2, 4, 8 or 16 bits, rows of at most 16 MiB.
bool predictor_supported(const PredictorParams& p);

// Appends the rows of in with the prediction undone to out. A last row cut
// short is undone as far as it goes; an unknown PNG filter type ends the data
// (Malformed).
[[nodiscard]] DecodeEnd unpredict(const PredictorParams& p, Bytes in, ByteBuf& out);

}  // namespace vellix
