// A range of an object's text: [from, to) inside buf. Every reader of object
// text hands ranges around as this one type.
#pragma once

#include <cstdint>
#include <string_view>

#include "lex/bytes.h"

namespace vellix {

struct TextSpan {
    Bytes buf;
    std::int64_t from = 0;
    std::int64_t to = 0;

    bool empty() const { return to <= from; }
    std::int64_t size() const { return to > from ? to - from : 0; }
    // The bytes of the range; empty for an empty range.
    Bytes bytes() const {
        return empty() ? Bytes()
                       : buf.subspan(static_cast<std::size_t>(from),
                                     static_cast<std::size_t>(to - from));
    }
    std::string_view view() const {
        return empty() ? std::string_view()
                       : std::string_view(reinterpret_cast<const char*>(buf.data()) + from,
                                          static_cast<std::size_t>(to - from));
    }
};

}  // namespace vellix
