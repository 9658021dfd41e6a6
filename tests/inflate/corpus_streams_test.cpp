// Every FlateDecode stream of the real-world corpus, decoded by us and by
// zlib: the same bytes in a buffer of exactly their size, refused with one
// byte less. Streams zlib rejects still decode without harm.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "inflate/inflate.h"
#include "support/fixture.h"

namespace {

// The data of each stream whose dictionary names /FlateDecode, found by a
// plain scan: from the end of line after "stream" to the next "endstream".
std::vector<std::string_view> flate_streams(std::string_view pdf) {
    std::vector<std::string_view> out;
    std::size_t p = 0;
    while ((p = pdf.find("stream", p)) != std::string_view::npos) {
        const std::size_t kw = p;
        p += 6;
        if (kw >= 3 && pdf.substr(kw - 3, 3) == "end") continue;
        std::size_t data = p;
        if (data < pdf.size() && pdf[data] == '\r') ++data;
        if (data >= pdf.size() || pdf[data] != '\n') continue;
        ++data;
        const std::size_t dict = pdf.rfind("obj", kw);
        if (dict == std::string_view::npos ||
            pdf.substr(dict, kw - dict).find("/FlateDecode") == std::string_view::npos)
            continue;
        const std::size_t end = pdf.find("endstream", data);
        if (end == std::string_view::npos) break;
        out.push_back(pdf.substr(data, end - data));
        p = end + 9;
    }
    return out;
}

// zlib's output, or false when it does not reach the end of the stream.
bool zlib_inflate(std::string_view z, std::string& out) {
    z_stream s{};
    if (inflateInit(&s) != Z_OK) return false;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    s.avail_in = static_cast<uInt>(z.size());
    out.clear();
    char chunk[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK && out.size() < (256u << 20)) {
        s.next_out = reinterpret_cast<Bytef*>(chunk);
        s.avail_out = sizeof chunk;
        rc = inflate(&s, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - s.avail_out);
        if (rc == Z_BUF_ERROR && s.avail_in == 0) break;
        if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    inflateEnd(&s);
    return rc == Z_STREAM_END;
}

TEST(InflateCorpus, EveryFlateStreamMatchesZlib) {
    VTEST_REQUIRE_CORPUS();
    std::size_t clean = 0, rejected = 0;
    for (const auto& entry : std::filesystem::directory_iterator(vtest::corpus_dir() / "dev")) {
        const std::string pdf = vtest::read_file(entry.path());
        std::size_t index = 0;
        for (std::string_view z : flate_streams(pdf)) {
            const std::string what =
                entry.path().filename().string() + " stream " + std::to_string(index++);
            const auto* in = reinterpret_cast<const std::uint8_t*>(z.data());
            std::string want;
            if (!zlib_inflate(z, want)) {
                // Damaged or cut: no crash, no write past the room.
                ++rejected;
                std::vector<std::uint8_t> out(want.size() + 4096);
                const auto r = vellix::inflate_run(in, z.size(), out.data(), out.size());
                EXPECT_LE(r.produced, out.size()) << what;
                continue;
            }
            ++clean;
            std::vector<std::uint8_t> out(want.size());
            const auto r = vellix::inflate_run(in, z.size(), out.data(), out.size());
            ASSERT_EQ(r.stop, vellix::InflateStop::Done) << what;
            ASSERT_EQ(r.produced, want.size()) << what;
            ASSERT_TRUE(want.empty() || std::memcmp(out.data(), want.data(), want.size()) == 0)
                << what;
            if (!want.empty()) {
                EXPECT_EQ(vellix::inflate_run(in, z.size(), out.data(), out.size() - 1).stop,
                          vellix::InflateStop::OutputFull)
                    << what;
            }
        }
    }
    EXPECT_GT(clean, 1000u) << "the scan found too few streams (" << rejected << " rejected)";
}

}  // namespace
