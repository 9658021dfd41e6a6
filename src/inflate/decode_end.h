// How a decoder of stream data ended: one answer for every filter decoded.
#pragma once

namespace vellix {

enum class DecodeEnd {
    Complete,   // the data decoded to its end
    CutShort,   // the data ends before the encoding does; the output is its prefix
    Malformed,  // bad encoded data; the output is what decoded before it
    TooLarge,   // the output would pass the buffer's limit
};

// True where the output is usable as far as it goes (whole or a prefix).
constexpr bool usable(DecodeEnd e) {
    return e != DecodeEnd::TooLarge;
}

}  // namespace vellix
