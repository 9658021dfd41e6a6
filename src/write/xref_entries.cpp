// Cross-reference stream entries.
#include "write/xref_entries.h"

#include <array>

#include "lex/value.h"
#include "load/decoded_stream.h"

namespace vellix {
namespace {

// Object numbers past this are not read from a cross-reference stream.
constexpr std::int64_t kMaxEntryCount = 0x800000;

// The integers of a closed array, at most max of them, none negative.
bool int_array(const ValueView& v, std::vector<std::int64_t>& out, std::size_t max) {
    out.clear();
    if (!v.is_array() || !v.closed()) return false;
    for (const ValueView item : v.items()) {
        const auto n = item.integer();
        if (!n || *n < 0 || out.size() >= max) return false;
        out.push_back(*n);
    }
    return true;
}

// Undoes the PNG predictors (one filter byte per row) in place.
bool unpredict(std::vector<std::uint8_t>& data, std::size_t row) {
    std::vector<std::uint8_t> out, prev(row, 0);
    // A last row that is short of its filter byte plus row bytes is dropped. The filter byte is
    // read anew for each row, so rows may differ in method.
    for (std::size_t at = 0; at + row + 1 <= data.size(); at += row + 1) {
        const std::uint8_t f = data[at];
        std::vector<std::uint8_t> cur(data.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                      data.begin() + static_cast<std::ptrdiff_t>(at + 1 + row));
        for (std::size_t k = 0; k < row; ++k) {
            // Neighbours outside the data count as 0: left and ul in the first column, and the row
            // above the first one, since prev starts zeroed. left must come from cur, whose
            // earlier bytes are already restored.
            const int left = k > 0 ? cur[k - 1] : 0, up = prev[k], ul = k > 0 ? prev[k - 1] : 0;
            int add = 0;
            switch (f) {
                case 0:
                    break;
                case 1:
                    add = left;
                    break;
                case 2:
                    add = up;
                    break;
                case 3:
                    add = (left + up) / 2;
                    break;
                case 4: {
                    // Picks the neighbour closest to left + up - ul, with ties going to left, then
                    // up. With left 10, up 20 and ul 15 the estimate is 15, the distances are 5, 5
                    // and 0, and ul is chosen.
                    const int pp = left + up - ul;
                    const int pa = pp > left ? pp - left : left - pp;
                    const int pb = pp > up ? pp - up : up - pp;
                    const int pc = pp > ul ? pp - ul : ul - pp;
                    add = pa <= pb && pa <= pc ? left : pb <= pc ? up : ul;
                    break;
                }
                default:
                    return false;
            }
            // The sum wraps modulo 256: 250 + 10 is stored as 4.
            cur[k] = static_cast<std::uint8_t>(cur[k] + add);
        }
        out.insert(out.end(), cur.begin(), cur.end());
        prev = cur;
    }
    data = std::move(out);
    return true;
}

}  // namespace

bool read_xref_entries(const PdfDoc& doc, std::int64_t num, std::vector<XrefRow>& out) {
    const ObjEntry* e = nullptr;
    for (const ObjEntry& x : doc.objs)
        if (x.num == num && x.is_stream && x.dict_off >= 0) e = &x;
    if (!e) return false;
    ValueTree tree;
    (void)tree.parse(doc.image(), e->dict_off, doc.len);
    const ValueView dict = tree.root();
    std::vector<std::int64_t> w, index;
    if (!int_array(dict.get("W"), w, 3) || w.size() != 3) return false;
    for (const std::int64_t x : w)
        if (x > 8) return false;
    const auto sv = dict.get("Size").integer();
    if (!sv || *sv < 0 || *sv > kMaxEntryCount) return false;
    if (const ValueView iv = dict.get("Index")) {
        if (!int_array(iv, index, 2 * 1024) || index.size() % 2 != 0) return false;
    } else {
        index = {0, *sv};
    }
    ByteBuf buf(std::uint64_t{1} << 30);
    const auto data = decoded_stream(doc, *e, buf);
    if (!data) return false;
    std::vector<std::uint8_t> bytes(data->begin(), data->end());
    const auto row = static_cast<std::size_t>(w[0] + w[1] + w[2]);
    if (row == 0) return false;
    if (dict.get("DecodeParms").get("Predictor").integer().value_or(1) >= 10 &&
        !unpredict(bytes, row))
        return false;
    out.assign(static_cast<std::size_t>(*sv), XrefRow{});
    std::size_t at = 0;
    for (std::size_t k = 0; k < index.size(); k += 2) {
        for (std::int64_t n = index[k]; n < index[k] + index[k + 1]; ++n) {
            if (at + row > bytes.size() || n >= kMaxEntryCount) return true;
            std::array<std::int64_t, 3> f = {1, 0, 0};
            for (int j = 0; j < 3; ++j) {
                if (w[static_cast<std::size_t>(j)] == 0) continue;
                std::int64_t v = 0;
                for (std::int64_t q = 0; q < w[static_cast<std::size_t>(j)]; ++q)
                    v = (v << 8) | bytes[at++];
                f[static_cast<std::size_t>(j)] = v;
            }
            if (n >= static_cast<std::int64_t>(out.size()))
                out.resize(static_cast<std::size_t>(n) + 1);
            out[static_cast<std::size_t>(n)] = XrefRow{static_cast<int>(f[0]), f[1], f[2]};
        }
    }
    return true;
}

std::string encode_xref_entries(const std::vector<XrefRow>& entries) {
    std::string s;
    s.reserve(entries.size() * 13);
    for (const XrefRow& x : entries) {
        s.push_back(static_cast<char>(x.type));
        for (int i = 7; i >= 0; --i) s.push_back(static_cast<char>((x.f2 >> (8 * i)) & 0xFF));
        for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((x.f3 >> (8 * i)) & 0xFF));
    }
    return s;
}

}  // namespace vellix
