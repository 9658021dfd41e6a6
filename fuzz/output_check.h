// Structural check of a built output image: the header, the trailer, and a
// cross-reference table whose every entry points at its own object header.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace vfuzz {

inline bool read_u64(std::string_view s, std::size_t at, std::uint64_t& v) {
    if (at >= s.size()) return false;
    return std::from_chars(s.data() + at, s.data() + s.size(), v).ec == std::errc();
}

// Empty when the image is sound, else what is wrong with it.
inline std::string output_problem(std::string_view out) {
    if (out.substr(0, 9) != "%PDF-1.4\n") return "no PDF 1.4 header";
    if (out.size() < 6 || out.substr(out.size() - 6) != "%%EOF\n") return "no end marker";
    const std::size_t sx = out.rfind("\nstartxref\n");
    std::uint64_t xref = 0, size = 0;
    if (sx == std::string_view::npos || !read_u64(out, sx + 11, xref)) return "no startxref";
    if (xref >= out.size() || out.substr(xref, 7) != "xref\n0 ") return "startxref misses xref";
    if (!read_u64(out, xref + 7, size) || size < 3) return "bad xref size";
    const std::size_t first = out.find('\n', xref + 7) + 21;  // past object 0's entry
    for (std::uint64_t n = 1; n < size; ++n) {
        std::uint64_t off = 0;
        const std::size_t at = first + 20 * (n - 1);
        if (at + 20 > out.size() || out.substr(at + 10, 10) != " 00000 n \n" ||
            !read_u64(out, at, off))
            return "bad xref entry " + std::to_string(n);
        const std::string hdr = std::to_string(n) + " 0 obj\n";
        if (off >= xref || out.substr(off, hdr.size()) != hdr)
            return "xref entry " + std::to_string(n) + " misses its object";
    }
    return {};
}

}  // namespace vfuzz
