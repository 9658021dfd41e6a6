// Stream data access: FlateDecode inflated into the caller's buffer (behind
// what it holds, NUL after), other data handed out in place, streams that
// outgrow the first room retried, and failures that leave the buffer as it was.
#include "load/decoded_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "inflate/bit_writer.h"
#include "inflate/deflate_util.h"
#include "inflate/inflate.h"
#include "support/fixture.h"

namespace {

using vellix::ObjEntry;

// A document image holding one object "1 0 obj BODY endobj", with the
// entry's offsets found the way the loader records them.
struct OneObject {
    vellix::PdfDoc doc;
    ObjEntry e;

    explicit OneObject(const std::string& body) {
        const std::string text = "%PDF-1.4\n1 0 obj\n" + body + "\nendobj\n";
        doc.data.assign(text.begin(), text.end());
        doc.len = static_cast<std::int64_t>(text.size());
        e.num = 1;
        e.hdr_off = 9;
        e.dict_off = pos(text, "<<");
        e.endobj_off = pos(text, "endobj");
        const std::int64_t kw = pos(text, "stream\n");
        if (kw >= 0 && kw < e.endobj_off) {
            e.is_stream = true;
            e.stream_kw_off = kw;
            e.data_off = kw + 7;
            e.data_end = pos(text, "\nendstream");
        }
    }
    static std::int64_t pos(const std::string& s, const char* what) {
        const auto p = s.find(what);
        return p == std::string::npos ? -1 : static_cast<std::int64_t>(p);
    }
    std::string stored() const {
        return std::string(doc.data.begin() + e.data_off, doc.data.begin() + e.data_end);
    }
};

std::string as_string(vellix::Bytes b) {
    return std::string(b.begin(), b.end());
}

std::string sample(std::size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) s += std::to_string(i * 7 % 613) + " 0 m 5 5 l S\n";
    s.resize(n);
    return s;
}

TEST(DecodedStream, InflatedBehindExistingText) {
    const std::string data = sample(100);
    for (const std::string before : {"", "q 1 0 0 1 0 0 cm\n"}) {
        OneObject o(vtest::stream("/Filter /FlateDecode", vtest::zlib_compress(data)));
        vellix::ByteBuf dest;
        dest.append(before);
        const auto r = vellix::decoded_stream(o.doc, o.e, dest);
        ASSERT_TRUE(r.has_value()) << before;
        EXPECT_EQ(as_string(*r), data);
        EXPECT_EQ(r->data(), dest.data() + before.size());
        EXPECT_EQ(dest.len(), before.size() + data.size());
        EXPECT_EQ(dest.view().substr(0, before.size()), before);
        EXPECT_EQ(dest.data()[dest.len()], 0);
    }
}

// Only /FlateDecode in the stream's own /Filter makes data inflated;
// everything else is the stored bytes themselves, and the buffer is not
// touched.
TEST(DecodedStream, WhichDataIsInflated) {
    const std::string data = sample(500);
    const std::string z = vtest::zlib_compress(data);
    struct Case {
        const char* name;
        std::string dict;
        std::string stored;
        bool inflated;
    };
    const Case cases[] = {
        {"no filter", "", data, false},
        {"DCTDecode", "/Filter /DCTDecode", z, false},
        {"filter chain naming it", "/Filter [/ASCIIHexDecode /FlateDecode]", z, true},
        {"name with a longer tail", "/Filter /FlateDecodeX", z, false},
        {"name at the end of the dictionary", "/Filter /FlateDecode", z, true},
        {"under another key", "/DecodeParms << /Filter /FlateDecode >>", data, false},
        {"a nested /Filter", "/Filter /DCTDecode /X << /Filter /FlateDecode >>", z, false},
    };
    for (const auto& c : cases) {
        OneObject o(vtest::stream(c.dict, c.stored));
        vellix::ByteBuf dest;
        const auto r = vellix::decoded_stream(o.doc, o.e, dest);
        ASSERT_TRUE(r.has_value()) << c.name;
        if (c.inflated) {
            EXPECT_EQ(as_string(*r), data) << c.name;
        } else {
            EXPECT_EQ(r->data(), o.doc.data.data() + o.e.data_off) << c.name;
            EXPECT_EQ(as_string(*r), c.stored) << c.name;
            EXPECT_EQ(dest.len(), 0u) << c.name;
        }
    }
}

// 8 MiB of near-zeros squeeze to a few KB: far beyond 20 times the stored
// size and beyond the buffer's first block, so the decoder is called again
// with more room; nothing may be lost.
TEST(DecodedStream, RetriedWhenTheRoomFills) {
    std::string data(8u << 20, '\0');
    for (std::size_t i = 0; i < data.size(); i += 100000) data[i] = 'x';
    const std::string z = vtest::deflate_with(data, {9});
    ASSERT_GT(data.size(), z.size() * 20 + 4096 + vellix::kByteBufFirstBlock);
    OneObject o(vtest::stream("/Filter /FlateDecode", z));
    vellix::ByteBuf dest;
    dest.append("head");
    const auto r = vellix::decoded_stream(o.doc, o.e, dest);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(as_string(*r) == data);
    EXPECT_EQ(dest.len(), 4 + data.size());
    EXPECT_EQ(dest.view().substr(0, 4), "head");
    EXPECT_EQ(dest.data()[dest.len()], 0);
}

// A buffer with a limit: the retries ask no more than it may hold, so data
// that fits is decoded; data that does not fails the buffer, as an append
// past its limit does, instead of vanishing from a text that looks whole.
TEST(DecodedStream, RetriesStayWithinTheBufferLimit) {
    const std::string data(8u << 20, 'z');
    const std::string z = vtest::deflate_with(data, {9});
    OneObject o(vtest::stream("/Filter /FlateDecode", z));
    {
        vellix::ByteBuf dest(12u << 20);
        dest.append("head");
        const auto r = vellix::decoded_stream(o.doc, o.e, dest);
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(as_string(*r) == data);
        EXPECT_FALSE(dest.failed());
    }
    {
        vellix::ByteBuf dest(6u << 20);
        dest.append("head");
        EXPECT_FALSE(vellix::decoded_stream(o.doc, o.e, dest).has_value());
        EXPECT_TRUE(dest.failed());
        EXPECT_EQ(dest.data(), nullptr);
    }
}

// Output past the decoder's 1 GiB is a limit reached too: one literal and
// then copies of 258 bytes until one byte more than 1 GiB.
TEST(DecodedStream, PastTheDecoderCapacityFailsTheBuffer) {
    vtest::BitWriter w;
    w.block(true, 1).fixed_sym(' ');
    const std::uint64_t copies = vellix::kInflateMaxCapacity / 258 + 1;
    for (std::uint64_t i = 0; i < copies; ++i) w.fixed_sym(285).fixed_dist(0);
    w.fixed_sym(256);
    OneObject o(vtest::stream("/Filter /FlateDecode", w.str()));
    vellix::ByteBuf dest;
    dest.append("head");
    dest.reserve(vellix::kInflateMaxCapacity);  // all the room at once: one pass decides
    EXPECT_FALSE(vellix::decoded_stream(o.doc, o.e, dest).has_value());
    EXPECT_TRUE(dest.failed());
}

TEST(DecodedStream, FailuresLeaveTheBufferAsItWas) {
    const std::string z = vtest::zlib_compress(sample(3000));
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"not a stream", "<< /Filter /FlateDecode >>"},
        {"empty data", vtest::stream("/Filter /FlateDecode", "")},
        {"cut inside a block", vtest::stream("/Filter /FlateDecode", z.substr(0, z.size() / 2))},
        {"not a zlib header", vtest::stream("/Filter /FlateDecode", "\x79\x9C" + z.substr(2))},
    };
    for (const auto& c : cases) {
        OneObject o(c.body);
        vellix::ByteBuf dest;
        dest.append("kept");
        EXPECT_FALSE(vellix::decoded_stream(o.doc, o.e, dest).has_value()) << c.name;
        EXPECT_EQ(dest.view(), "kept") << c.name;
        EXPECT_EQ(dest.data()[dest.len()], 0) << c.name;
    }
}

// Stored data so large that 20 times it passes the decoder's 1 GiB: the
// room is capped at that limit instead of the stream being given up.
TEST(DecodedStream, HugeStreamInflatedWithinTheLimit) {
    std::string data(54u << 20, '\0');
    for (std::size_t i = 0; i < data.size(); i += 4099) data[i] = static_cast<char>(i >> 12);
    const std::string z = vtest::deflate_with(data, {0});
    ASSERT_GT(z.size() * 20 + 4096, vellix::kInflateMaxCapacity);
    OneObject o(vtest::stream("/Filter /FlateDecode", z));
    vellix::ByteBuf dest;
    const auto r = vellix::decoded_stream(o.doc, o.e, dest);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->size(), data.size());
    EXPECT_TRUE(as_string(*r) == data);
}

// Malformed data part way through: what came before it is the data.
TEST(DecodedStream, MalformedTailGivesTheBytesBefore) {
    // A non-final stored block "abc", then block type 3.
    const std::string z = std::string(
        "\x78\x9C\x00\x03\x00\xFC\xFF"
        "abc"
        "\x07",
        11);
    OneObject o(vtest::stream("/Filter /FlateDecode", z));
    vellix::ByteBuf dest;
    const auto r = vellix::decoded_stream(o.doc, o.e, dest);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(as_string(*r), "abc");
    EXPECT_EQ(dest.len(), 3u);
}

}  // namespace

namespace {

// A stream cut short gives nothing to a caller that does not ask how it
// ended (the cross-reference reader), and its prefix, named, to one that does.
TEST(DecodedStream, CutShortWhenAsked) {
    const std::string data = sample(50000);
    const std::string z = vtest::zlib_compress(data);
    OneObject o(vtest::stream("/Filter /FlateDecode", z.substr(0, z.size() / 2)));
    vellix::ByteBuf plain;
    EXPECT_FALSE(vellix::decoded_stream(o.doc, o.e, plain).has_value());
    EXPECT_EQ(plain.len(), 0u);
    vellix::ByteBuf dest;
    vellix::DecodeEnd end = vellix::DecodeEnd::Complete;
    const auto r = vellix::decoded_stream(o.doc, o.e, dest, &end);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(end, vellix::DecodeEnd::CutShort);
    ASSERT_GT(r->size(), 1000u);
    EXPECT_EQ(as_string(*r), data.substr(0, r->size()));

    OneObject whole(vtest::stream("/Filter /FlateDecode", z));
    vellix::ByteBuf again;
    end = vellix::DecodeEnd::CutShort;
    ASSERT_TRUE(vellix::decoded_stream(whole.doc, whole.e, again, &end).has_value());
    EXPECT_EQ(end, vellix::DecodeEnd::Complete);
}

}  // namespace
