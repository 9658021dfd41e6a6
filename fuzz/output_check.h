// Structural check of a built output image: the header, the trailer, and a
// cross-reference table whose every entry points at its own object header.
#pragma once

#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vfuzz {

inline bool read_u64(std::string_view s, std::size_t at, std::uint64_t& v) {
    if (at >= s.size()) return false;
    return std::from_chars(s.data() + at, s.data() + s.size(), v).ec == std::errc();
}

// Empty when the image is sound, else what is wrong with it.
// The header an output starts with: 1.4 (1.5 compact), or, encrypted, the
// version its cipher needs (up to 1.7).
inline bool header_ok(std::string_view out, char minor, bool encrypted) {
    if (out.substr(0, 7) != "%PDF-1." || out.size() < 9 || out[8] != '\n') return false;
    return encrypted ? out[7] >= minor && out[7] <= '7' : out[7] == minor;
}

inline std::string output_problem(std::string_view out, bool encrypted = false) {
    if (!header_ok(out, '4', encrypted)) return "no PDF 1.4 header";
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

// The number after key (" /Size ", ..) in text, or false.
inline bool number_after(std::string_view text, std::string_view key, std::uint64_t& v) {
    const std::size_t at = text.find(key);
    return at != std::string_view::npos && read_u64(text, at + key.size(), v);
}

// Empty when a compact image is sound: the header, the end marker, and a
// cross-reference stream whose every row of type 1 points at its own object
// header and whose every row of type 2 names an object stream listed in it.
inline std::string compact_output_problem(std::string_view out, bool encrypted = false) {
    if (!header_ok(out, '5', encrypted)) return "no PDF 1.5 header";
    if (out.size() < 6 || out.substr(out.size() - 6) != "%%EOF\n") return "no end marker";
    const std::size_t sx = out.rfind("\nstartxref\n");
    std::uint64_t xref = 0, self = 0, size = 0, len = 0, w1 = 0, w2 = 0, w3 = 0;
    if (sx == std::string_view::npos || !read_u64(out, sx + 11, xref) || xref >= sx)
        return "no startxref";
    const std::size_t data_at = out.find(">>\nstream\n", xref);
    if (!read_u64(out, xref, self) || data_at == std::string_view::npos)
        return "startxref misses the stream";
    const std::string_view dict = out.substr(xref, data_at - xref);
    if (dict.find(" 0 obj\n<< /Type /XRef ") == std::string_view::npos ||
        !number_after(dict, " /Size ", size) || !number_after(dict, " /Length ", len) ||
        !number_after(dict, " /W [", w1) || w1 != 1 ||
        !number_after(dict, std::string(" /W [1 "), w2) ||
        !number_after(dict, " /W [1 " + std::to_string(w2) + " ", w3) || w2 < 1 || w2 > 8 ||
        w3 < 1 || w3 > 8 ||
        dict.find(" /Index [0 " + std::to_string(size) + "]") == std::string_view::npos)
        return "bad cross-reference stream dictionary";
    const std::size_t row = 1 + w2 + w3;
    std::vector<unsigned char> rows(size * row);
    uLongf got = static_cast<uLongf>(rows.size());
    if (data_at + 10 + len > out.size() ||
        uncompress(rows.data(), &got, reinterpret_cast<const Bytef*>(out.data() + data_at + 10),
                   static_cast<uLong>(len)) != Z_OK ||
        got != rows.size())
        return "cross-reference rows do not inflate to /Size rows";
    auto field = [&](std::uint64_t n, std::size_t from, std::uint64_t w) {
        std::uint64_t v = 0;
        for (std::uint64_t i = 0; i < w; ++i) v = v << 8 | rows[n * row + from + i];
        return v;
    };
    if (size <= self || field(self, 1, w2) != xref) return "the stream is not in its own index";
    // The free rows are a list from row 0 on, in number order, ending at 0.
    std::uint64_t next_free = field(0, 1, w2);
    if (rows[0] != 0) return "row 0 is not free";
    for (std::uint64_t n = 1; n < size; ++n) {
        const std::uint64_t type = rows[n * row], a = field(n, 1, w2);
        if (type == 0) {
            if (next_free != n || (a != 0 && a <= n))
                return "row " + std::to_string(n) + " is off the free list";
            next_free = a;
        } else if (n == next_free) {
            return "the free list names row " + std::to_string(n) + ", which is in use";
        } else if (type == 1) {
            const std::string hdr = std::to_string(n) + " 0 obj\n";
            if (a >= out.size() || out.substr(a, hdr.size()) != hdr)
                return "row " + std::to_string(n) + " misses its object";
        } else if (type != 2 || a >= size || rows[a * row] != 1) {
            return "row " + std::to_string(n) + " names no object stream";
        }
    }
    if (next_free != 0) return "the free list runs past /Size";
    return {};
}

}  // namespace vfuzz
