// The decoders of the other standard filters, the predictors and the filter
// chain: known encodings, round trips through independent encoders, damage,
// and output bounded by the buffer's limit.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/bytebuf.h"
#include "inflate/ascii85.h"
#include "inflate/ascii_hex.h"
#include "inflate/filter_chain.h"
#include "inflate/flate_decode.h"
#include "inflate/lzw.h"
#include "inflate/predictor.h"
#include "inflate/run_length.h"
#include "support/filter_encode.h"
#include "support/fixture.h"

namespace {

using vellix::ByteBuf;
using vellix::DecodeEnd;

struct Out {
    DecodeEnd end;
    std::string data;
};

template <typename F>
Out run(F decode, const std::string& in, std::uint64_t limit = UINT64_MAX) {
    ByteBuf out(limit);
    const DecodeEnd e = decode(vellix::as_bytes(in), out);
    return {e, std::string(out.view())};
}

Out hex(const std::string& in) {
    return run([](vellix::Bytes b, ByteBuf& o) { return vellix::ascii_hex_decode(b, o); }, in);
}
Out a85(const std::string& in) {
    return run([](vellix::Bytes b, ByteBuf& o) { return vellix::ascii85_decode(b, o); }, in);
}
Out rl(const std::string& in, std::uint64_t limit = UINT64_MAX) {
    return run([](vellix::Bytes b, ByteBuf& o) { return vellix::run_length_decode(b, o); }, in,
               limit);
}
Out lzw(const std::string& in, bool early = true, std::uint64_t limit = UINT64_MAX) {
    return run([&](vellix::Bytes b, ByteBuf& o) { return vellix::lzw_decode(b, o, early); }, in,
               limit);
}

std::string sample(std::size_t n, unsigned seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) {
        // Runs and repeats as content streams have them, and noise.
        if (rng() % 3 == 0) {
            s +=
                std::string(rng() % 20, static_cast<char>(rng() % static_cast<unsigned>(alphabet)));
        } else {
            s += static_cast<char>(rng() % static_cast<unsigned>(alphabet));
        }
    }
    s.resize(n);
    return s;
}

TEST(Filters, KnownEncodings) {
    // The LZW example of the format's description: "-----A---B".
    const std::string lzw_example("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9);
    EXPECT_EQ(lzw(lzw_example).data, "-----A---B");
    EXPECT_EQ(lzw(lzw_example).end, DecodeEnd::Complete);
    EXPECT_EQ(
        a85("9jqo^BlbD-BleB1DJ+*+F(f,q/0JhKF<GL>Cj@.4Gp$d7F!,L7@<6@)/0JDEF<G%<+EV:2F!,O<"
            "DJ+*.@<*K0@<6L(Df-\\0Ec5e;DffZ(EZee.Bl.9pF\"AGXBPCsi+DGm>@3BB/F*&OCAfu2/AKYi(DIb:@"
            "FD,*)+C]U=@3BN#EcYf8ATD3s@q?d$AftVqCh[NqF<G:8+EV:.+Cf>-FD5W8ARlolDIal(DId<j@<?3r@:F%"
            "a+D58'ATD4$Bl@l3De:,-DJs`8ARoFb/0JMK@qB4^F!,R<AKZ&-DfTqBG%G>uD.RTpAKYo'+CT/5+Cei#"
            "DII?(E,9)oF*2M7/c~>")
            .data.substr(0, 19),
        "Man is distinguishe");
    EXPECT_EQ(hex("48 65\n6C6c6F>").data, "Hello");
    EXPECT_EQ(rl(std::string("\x02"
                             "abc"
                             "\xFE"
                             "x"
                             "\x80",
                             7))
                  .data,
              "abcxxx");
}

TEST(Filters, RoundTrips) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        for (const std::size_t n : {0u, 1u, 3u, 4u, 5u, 127u, 129u, 5000u, 20000u}) {
            const std::string d = sample(n, seed, seed % 2 ? 256 : 4);
            const std::string at = " seed " + std::to_string(seed) + " size " + std::to_string(n);
            EXPECT_EQ(hex(vtest::ascii_hex_encode(d)).data, d) << "AHx" << at;
            EXPECT_EQ(a85(vtest::ascii85_encode(d)).data, d) << "A85" << at;
            EXPECT_EQ(rl(vtest::run_length_encode(d)).data, d) << "RL" << at;
            for (const bool early : {true, false}) {
                const Out l = lzw(vtest::lzw_encode(d, early), early);
                EXPECT_EQ(l.data, d) << "LZW early " << early << at;
                EXPECT_EQ(l.end, DecodeEnd::Complete) << at;
            }
            // A full table that is never cleared: 12-bit codes go on.
            EXPECT_EQ(lzw(vtest::lzw_encode(d, true, false)).data, d) << "LZW no clear" << at;
        }
    }
}

TEST(Filters, DamageAndLooseEnds) {
    struct Case {
        const char* name;
        Out got;
        DecodeEnd end;
        std::string data;
    };
    const Case cases[] = {
        {"hex: odd digit count pads with 0", hex("414"), DecodeEnd::Complete, "A@"},
        {"hex: no closing >", hex("4142"), DecodeEnd::Complete, "AB"},
        {"hex: after > nothing counts", hex("41>zz"), DecodeEnd::Complete, "A"},
        {"hex: a bad byte ends it", hex("41g42"), DecodeEnd::Malformed, "A"},
        {"a85: z for zeros", a85("z~>"), DecodeEnd::Complete, std::string(4, '\0')},
        {"a85: <~ opens it", a85(" <~9jqo^~>"), DecodeEnd::Complete, "Man "},
        {"a85: no ~>", a85("9jqo^"), DecodeEnd::Complete, "Man "},
        {"a85: a short group", a85("9jqo~>"), DecodeEnd::Complete, "Man"},
        {"a85: white-space inside", a85("9j\nq o^~>"), DecodeEnd::Complete, "Man "},
        {"a85: one character left", a85("9jqo^9~>"), DecodeEnd::Malformed, "Man "},
        {"a85: a group past 2^32", a85("9jqo^uuuuu~>"), DecodeEnd::Malformed, "Man "},
        {"a85: a z inside a group", a85("9jqo^9z~>"), DecodeEnd::Malformed, "Man "},
        {"a85: a bad byte", a85("9jqo^{"), DecodeEnd::Malformed, "Man "},
        {"rl: no end byte",
         rl("\x01"
            "ab"),
         DecodeEnd::Complete, "ab"},
        {"rl: cut in a copy",
         rl("\x05"
            "ab"),
         DecodeEnd::CutShort, "ab"},
        {"rl: cut before a repeat",
         rl(std::string("\x00"
                        "a\xFE",
                        3)),
         DecodeEnd::CutShort, "a"},
        {"rl: after 128 nothing counts",
         rl(std::string("\x00"
                        "a\x80\x00"
                        "b",
                        5)),
         DecodeEnd::Complete, "a"},
        {"lzw: no end code", lzw(std::string("\x80\x0B\x60\x50\x22\x0C\x0C", 7)),
         DecodeEnd::Complete, "-----A---"},
        {"lzw: a code not yet defined", lzw(std::string("\x80\x0B\x7F\xC0", 4)),
         DecodeEnd::Malformed, "-"},
        {"lzw: empty", lzw(""), DecodeEnd::Complete, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.end, c.end) << c.name;
        EXPECT_EQ(c.got.data, c.data) << c.name;
    }
}

TEST(Filters, BombsStopAtTheLimit) {
    // 2 bytes that give 128: a RunLength bomb, and an LZW stream of one byte
    // repeated, which grows by a longer run per code.
    std::string bomb;
    for (int i = 0; i < 100000; ++i)
        bomb +=
            "\x81"
            "A";
    const Out r = rl(bomb, 1 << 20);
    EXPECT_EQ(r.end, DecodeEnd::TooLarge);
    const std::string zeros = vtest::lzw_encode(std::string(3u << 19, '\0'));
    EXPECT_LT(zeros.size(), 40000u);
    EXPECT_EQ(lzw(zeros, true, 1 << 18).end, DecodeEnd::TooLarge);
    EXPECT_EQ(lzw(zeros, true).data.size(), 3u << 19);

    // Through a chain: the limit of the destination bounds every step, and
    // the destination fails as an append past its limit does.
    const auto steps = vellix::filter_steps("[/AHx /RL]", "");
    ASSERT_TRUE(steps);
    ByteBuf out(1 << 20);
    const auto e =
        vellix::decode_steps(*steps, vellix::as_bytes(vtest::ascii_hex_encode(bomb)), out);
    EXPECT_EQ(e.end, DecodeEnd::TooLarge);
    EXPECT_EQ(e.at, "RL");
    EXPECT_TRUE(out.failed());

    const std::string z = vtest::zlib_compress(std::string(8u << 20, 'x'), 9);
    ByteBuf small(1 << 20);
    EXPECT_EQ(vellix::flate_decode(vellix::as_bytes(z), small), DecodeEnd::TooLarge);
}

TEST(Filters, FlateCutShortGivesItsPrefix) {
    const std::string text = sample(200000, 7, 16);
    const std::string z = vtest::zlib_compress(text);
    ByteBuf out;
    EXPECT_EQ(vellix::flate_decode(vellix::as_bytes(z.substr(0, z.size() / 2)), out),
              DecodeEnd::CutShort);
    ASSERT_GT(out.len(), 1000u);
    EXPECT_EQ(std::string(out.view()), text.substr(0, out.len()));
    ByteBuf whole;
    EXPECT_EQ(vellix::flate_decode(vellix::as_bytes(z), whole), DecodeEnd::Complete);
    EXPECT_EQ(std::string(whole.view()), text);
}

TEST(Filters, Predictors) {
    const std::string d = sample(997, 3);
    for (int type = 0; type <= 5; ++type) {
        vellix::PredictorParams p;
        p.predictor = 10 + (type % 5);
        p.columns = 13;
        ByteBuf out;
        EXPECT_EQ(vellix::unpredict(p, vellix::as_bytes(vtest::png_predict(d, 13, type)), out),
                  DecodeEnd::Complete);
        EXPECT_EQ(std::string(out.view()), d) << "png type " << type;
    }
    vellix::PredictorParams t;
    t.predictor = 2;
    t.colors = 3;
    t.columns = 7;
    ByteBuf out;
    EXPECT_EQ(vellix::unpredict(t, vellix::as_bytes(vtest::tiff_predict(d, 3, 7)), out),
              DecodeEnd::Complete);
    EXPECT_EQ(std::string(out.view()), d);

    // Samples of 4 bits, two rows of four: 1 2 3 4 and 4 3 2 1 as differences.
    vellix::PredictorParams nibbles;
    nibbles.predictor = 2;
    nibbles.bits = 4;
    nibbles.columns = 4;
    ByteBuf packed;
    EXPECT_EQ(
        vellix::unpredict(nibbles, vellix::as_bytes(std::string("\x11\x11\x4F\xFF", 4)), packed),
        DecodeEnd::Complete);
    EXPECT_EQ(std::string(packed.view()), std::string("\x12\x34\x43\x21", 4));

    // An unknown PNG type ends the rows before it.
    vellix::PredictorParams p;
    p.predictor = 15;
    p.columns = 2;
    ByteBuf bad;
    EXPECT_EQ(vellix::unpredict(p,
                                vellix::as_bytes(std::string("\x00"
                                                             "ab"
                                                             "\x07"
                                                             "cd",
                                                             6)),
                                bad),
              DecodeEnd::Malformed);
    EXPECT_EQ(std::string(bad.view()), "ab");

    // Parameters out of range are none this decoder undoes.
    for (const auto& [pred, colors, bits, columns] :
         std::vector<std::tuple<int, int, int, std::int64_t>>{{3, 1, 8, 1},
                                                              {16, 1, 8, 1},
                                                              {12, 0, 8, 1},
                                                              {12, 1, 3, 1},
                                                              {12, 1, 8, 0},
                                                              {12, 4, 16, std::int64_t{1} << 30}}) {
        vellix::PredictorParams q{pred, colors, bits, columns};
        EXPECT_FALSE(vellix::predictor_supported(q)) << pred << " " << colors << " " << bits;
    }
}

TEST(Filters, ChainSteps) {
    using K = vellix::FilterKind;
    struct Case {
        const char* filter;
        const char* parms;
        std::vector<K> kinds;
    };
    const Case cases[] = {
        {"/FlateDecode", "", {K::Flate}},
        {"[/AHx /A85 /LZW /Fl /RL]", "", {K::AsciiHex, K::Ascii85, K::Lzw, K::Flate, K::RunLength}},
        {"[/ASCII85Decode /FlateDecode]",
         "[null << /Predictor 12 /Columns 4 >>]",
         {K::Ascii85, K::Flate}},
        {"/Fl#61teDecode", "", {K::Flate}},  // #61 is 'a'
        {"/FlateDecode", "<< /Predictor 9 >>", {K::Other}},
        {"[/FlateDecode /DCTDecode]", "", {K::Flate, K::Other}},
        {"/JBIG2Decode", "", {K::Other}},
        {"/Crypt", "", {K::Identity}},
        {"/Crypt", "<< /Name /Identity >>", {K::Identity}},
        {"/Crypt", "<< /Name /StdCF >>", {K::Other}},
        {"/NoSuchFilter", "", {K::Other}},
        {"[]", "", {}},
    };
    for (const Case& c : cases) {
        const auto steps = vellix::filter_steps(c.filter, c.parms);
        ASSERT_TRUE(steps) << c.filter;
        std::vector<K> kinds;
        for (const auto& s : *steps) kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.kinds) << c.filter << " " << c.parms;
    }
    for (const char* bad : {"12", "(FlateDecode)", "[/A85 12]", "[/A /A /A /A /A /A /A /A /A]"})
        EXPECT_FALSE(vellix::filter_steps(bad, "")) << bad;

    // A chain decodes in order; a damaged step passes on its prefix and is named.
    const std::string text = "0 0 1 rg 10 10 50 50 re f\n";
    const auto steps = vellix::filter_steps(
        "[/A85 /LZW /Fl]", "[null << /EarlyChange 0 >> << /Predictor 12 /Columns 5 >>]");
    ASSERT_TRUE(steps);
    const std::string enc = vtest::ascii85_encode(
        vtest::lzw_encode(vtest::zlib_compress(vtest::png_predict(text, 5, 5)), false));
    ByteBuf out;
    const auto e = vellix::decode_steps(*steps, vellix::as_bytes(enc), out);
    EXPECT_EQ(e.end, DecodeEnd::Complete);
    EXPECT_EQ(std::string(out.view()), text);
    const auto hx = vellix::filter_steps("[/AHx /RL]", "");
    ByteBuf cut;
    const auto c = vellix::decode_steps(*hx, vellix::as_bytes("05616263>"), cut);
    EXPECT_EQ(c.end, DecodeEnd::CutShort);
    EXPECT_EQ(c.at, "RL");
    EXPECT_EQ(std::string(cut.view()), "abc");
}

}  // namespace
