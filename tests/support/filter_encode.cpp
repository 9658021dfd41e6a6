// Encoders for the stream filters, for test data.
#include "support/filter_encode.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace vtest {

std::string ascii_hex_encode(const std::string& data) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const char ch : data) {
        const auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

std::string ascii85_encode(const std::string& data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, data.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        if (n == 4 && v == 0) {
            out += 'z';
            continue;
        }
        char g[5];
        for (int k = 4; k >= 0; --k) {
            g[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(g, n + 1);
    }
    return out + "~>";
}

std::string run_length_encode(const std::string& data) {
    std::string out;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t j = i;
        while (j < data.size() && j - i < 128 && data[j] == data[i]) ++j;
        if (j - i >= 3) {
            out += static_cast<char>(257 - (j - i));
            out += data[i];
            i = j;
            continue;
        }
        std::size_t k = i;
        while (k < data.size() && k - i < 128 &&
               !(k + 2 < data.size() && data[k] == data[k + 1] && data[k] == data[k + 2]))
            ++k;
        out += static_cast<char>(k - i - 1);
        out += data.substr(i, k - i);
        i = k;
    }
    return out + static_cast<char>(128);
}

std::string lzw_encode(const std::string& data, bool early_change, bool clear_when_full) {
    std::vector<std::pair<int, int>> codes;  // code, width
    std::map<std::string, int> table;
    int next = 258, width = 9;
    const int shift = early_change ? 1 : 0;
    const auto reset = [&] {
        table.clear();
        for (int c = 0; c < 256; ++c) table[std::string(1, static_cast<char>(c))] = c;
        next = 258;
        width = 9;
    };
    reset();
    codes.emplace_back(256, width);
    std::string w;
    // The decoder adds an entry after every code but the first after a
    // clear, and widens its codes then: the encoder follows it.
    bool first = true;
    const auto emit = [&](int code) {
        codes.emplace_back(code, width);
        if (!first && next < 4096) {
            ++next;
            if (next + shift >= (1 << width) && width < 12) ++width;
        }
        first = false;
    };
    for (const char c : data) {
        const std::string wc = w + c;
        if (table.count(wc)) {
            w = wc;
            continue;
        }
        emit(table[w]);
        if (next < 4096) {
            table[wc] = next;  // the entry the decoder adds after the next code
        } else if (clear_when_full) {
            codes.emplace_back(256, width);
            reset();
            first = true;
        }
        w = std::string(1, c);
    }
    if (!w.empty()) emit(table[w]);
    codes.emplace_back(257, width);
    std::string out;
    std::uint64_t acc = 0;
    int n = 0;
    for (const auto& [code, wd] : codes) {
        acc = acc << wd | static_cast<std::uint64_t>(code);
        n += wd;
        while (n >= 8) {
            out += static_cast<char>((acc >> (n - 8)) & 255);
            n -= 8;
        }
    }
    if (n > 0) out += static_cast<char>((acc << (8 - n)) & 255);
    return out;
}

std::string png_predict(const std::string& data, int columns, int type) {
    const auto cols = static_cast<std::size_t>(columns);
    std::string out, prior(cols, '\0');
    int row_no = 0;
    for (std::size_t r = 0; r < data.size(); r += cols, ++row_no) {
        std::string row = data.substr(r, cols);
        const int t = type == 5 ? row_no % 5 : type;
        out += static_cast<char>(t);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int x = static_cast<unsigned char>(row[i]);
            const int a = i > 0 ? static_cast<unsigned char>(row[i - 1]) : 0;
            const int b = static_cast<unsigned char>(prior[i]);
            const int c = i > 0 ? static_cast<unsigned char>(prior[i - 1]) : 0;
            int pred = 0;
            if (t == 1) pred = a;
            if (t == 2) pred = b;
            if (t == 3) pred = (a + b) / 2;
            if (t == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out += static_cast<char>((x - pred) & 255);
        }
        prior = row + std::string(cols - row.size(), '\0');
    }
    return out;
}

std::string tiff_predict(const std::string& data, int colors, int columns) {
    const auto row = static_cast<std::size_t>(colors * columns);
    const auto step = static_cast<std::size_t>(colors);
    std::string out = data;
    for (std::size_t r = 0; r < data.size(); r += row)
        for (std::size_t i = r + step; i < std::min(r + row, data.size()); ++i)
            out[i] = static_cast<char>(data[i] - data[i - step]);
    return out;
}

}  // namespace vtest
