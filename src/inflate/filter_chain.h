// A stream's /Filter and /DecodeParms read into the steps that decode it, and
// the steps run one after another.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytebuf.h"
#include "inflate/decode_end.h"
#include "inflate/predictor.h"
#include "lex/bytes.h"

namespace vellix {

enum class FilterKind { Flate, Lzw, AsciiHex, Ascii85, RunLength, Identity, Other };

struct FilterStep {
    FilterKind kind = FilterKind::Other;
    std::string name;  // as the stream names it, decoded ("FlateDecode", "Fl", "DCTDecode")
    PredictorParams predictor;
    bool early_change = true;  // LZW only
};

// The steps for the values' texts (direct values: a name or an array of
// names; a dictionary, null, or an array of them, one per filter). A filter
// no reader decodes stream data of (an image filter, an unknown name, a Crypt
// filter other than Identity, a predictor with parameters out of range) is
// a step of kind Other. Nothing when the values are not of those shapes.
std::optional<std::vector<FilterStep>> filter_steps(std::string_view filter,
                                                    std::string_view decode_parms);

// The first step of kind Other, or nullptr.
const FilterStep* undecodable_step(const std::vector<FilterStep>& steps);

struct ChainEnd {
    DecodeEnd end = DecodeEnd::Complete;
    std::string at;  // the filter that ended it, when it did not complete
};

// Decodes in through every step and appends the result to out; each step's
// output is bounded by out's limit (and the decoder's 1 GiB). A step that
// cuts short or meets bad data passes its prefix on, and the chain goes on
// with it; TooLarge fails out (out.failed()). Steps must not hold Other.
[[nodiscard]] ChainEnd decode_steps(const std::vector<FilterStep>& steps, Bytes in, ByteBuf& out);

}  // namespace vellix
