// Object streams and the object index: members and their texts, the limits
// that skip a stream or a member, which entry wins per number, and memory
// on damaged streams.
#include <gtest/gtest.h>

#include "load/object_text.h"
#include "load_support.h"
#include "support/fixture.h"

namespace {

using Members = std::vector<std::pair<std::int64_t, std::string>>;

// The decoded data of an object stream: the header of pairs, then the texts.
struct StmData {
    std::string data;
    std::int64_t first;
};

StmData stm_data(const Members& members) {
    std::string header, body;
    for (const auto& [num, text] : members) {
        header += std::to_string(num) + " " + std::to_string(body.size()) + " ";
        body += text;
    }
    return {header + body, static_cast<std::int64_t>(header.size())};
}

// An object stream's body; `n` and `first` override the true values when set.
std::string objstm(const Members& members, bool flate, std::string extra = "") {
    const StmData d = stm_data(members);
    const std::string dict = "/Type /ObjStm /N " + std::to_string(members.size()) + " /First " +
                             std::to_string(d.first) + (flate ? " /Filter /FlateDecode" : "") +
                             (extra.empty() ? "" : " " + extra);
    return vtest::stream(dict, flate ? vtest::zlib_compress(d.data) : d.data);
}

std::string raw_objstm(const std::string& dict, const std::string& data) {
    return vtest::stream("/Type /ObjStm " + dict, data);
}

std::vector<std::pair<std::int64_t, std::string>> members_of(const vellix::PdfDoc& doc) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& e : doc.objs)
        if (e.in_objstm) out.emplace_back(e.num, ltest::member_text(e));
    return out;
}

TEST(ObjStm, MembersStoredAndCompressed) {
    const Members m = {{10, "<< /A 1 >> "}, {11, "[1 2 3] "}, {12, "(last)"}};
    for (const bool flate : {false, true}) {
        SCOPED_TRACE(flate ? "FlateDecode" : "stored");
        const auto doc = ltest::indexed(vtest::make_pdf({{5, objstm(m, flate)}}));
        EXPECT_EQ(members_of(doc), m);
        EXPECT_EQ(doc.find(5), nullptr);  // the object stream itself is gone
        EXPECT_EQ(doc.max_num, 12);
        ASSERT_NE(doc.find(11), nullptr);
        EXPECT_TRUE(doc.find(11)->in_objstm);
        EXPECT_EQ(doc.find(11)->hdr_off, -1);
    }
}

TEST(ObjStm, StreamsThatGiveNoMembers) {
    const StmData d = stm_data({{10, "(a) "}, {11, "(b)"}});
    const std::string first = " /First " + std::to_string(d.first);
    std::string truncated = vtest::zlib_compress(std::string(5000, 'x') + d.data);
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"fewer pairs than /N", raw_objstm("/N 3" + first, d.data)},
        {"/N 0", raw_objstm("/N 0" + first, d.data)},
        {"/N over the limit", raw_objstm("/N 100001" + first, d.data)},
        {"no /N", raw_objstm(first, d.data)},
        {"/First past the data", raw_objstm("/N 2 /First 900", d.data)},
        {"no /First", raw_objstm("/N 2", d.data)},
        {"negative number in the header", raw_objstm("/N 2" + first, "-10 0 11 2 1 2")},
        {"not zlib data", raw_objstm("/N 2 /Filter /FlateDecode" + first, d.data)},
        {"zlib data cut short", raw_objstm("/N 2 /Filter /FlateDecode" + first, truncated)},
        {"/N nested in another entry", raw_objstm("/X << /N 2 >>" + first, d.data)},
        {"/ObjStm not its own /Type",
         vtest::stream("/Type /XObject /X << /Type /ObjStm >> /N 2" + first, d.data)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = ltest::indexed(vtest::make_pdf({{5, c.body}}));
        EXPECT_TRUE(members_of(doc).empty());
        // No decode block outlives a stream that gave nothing.
        EXPECT_TRUE(doc.arena.blocks.empty());
    }
}

TEST(ObjStm, MemberLimits) {
    const std::string big(0x100001, 'x');
    const auto doc = ltest::indexed(vtest::make_pdf(
        {{5, objstm({{10, "a"}, {0, "zero"}, {11, ""}, {12, big}, {13, "b"}}, false)}}));
    // Number 0, an empty text and one over 1 MiB are skipped; the rest stay.
    EXPECT_EQ(members_of(doc), (Members{{10, "a"}, {13, "b"}}));
}

TEST(ObjStm, DecodeRetriesOnlyWhenOutputIsFull) {
    // 300 KB of spaces compress to a few hundred bytes: eight times the
    // compressed size is not enough room, so the block is enlarged.
    const Members m = {{10, std::string(300000, ' ') + "<< /Big true >>"}, {11, "(x)"}};
    const auto doc = ltest::indexed(vtest::make_pdf({{5, objstm(m, true)}}));
    EXPECT_EQ(members_of(doc), m);
}

TEST(ObjStm, DamagedDataKeepsWhatCameBefore) {
    const StmData d = stm_data({{10, "(first) "}, {11, "(second)"}});
    std::string z = vtest::zlib_compress(d.data, 0);  // stored blocks: damage is local
    // Corrupt the block header of a second, appended stored block.
    z.resize(z.size() - 4);       // drop the adler32
    z[2] = 0x00;                  // first stored block no longer final
    z += std::string("\x07", 1);  // a reserved block type: malformed data
    const auto doc = ltest::indexed(vtest::make_pdf(
        {{5, raw_objstm("/N 2 /Filter /FlateDecode /First " + std::to_string(d.first), z)}}));
    EXPECT_EQ(members_of(doc), (Members{{10, "(first) "}, {11, "(second)"}}));
}

TEST(ObjStm, WhichEntryWins) {
    struct Case {
        const char* name;
        std::vector<vtest::Obj> objs;
        std::string want;  // what object 7's dictionary holds
    } cases[] = {
        {"file object over member, member later",
         {{7, "<< /W (file) >>"}, {5, objstm({{7, "<< /W (member) >>"}}, false)}},
         "(file)"},
        {"file object over member, member earlier",
         {{5, objstm({{7, "<< /W (member) >>"}}, false)}, {7, "<< /W (file) >>"}},
         "(file)"},
        {"later member wins",
         {{5, objstm({{7, "<< /W (one) >>"}}, false)}, {6, objstm({{7, "<< /W (two) >>"}}, true)}},
         "(two)"},
        {"later file object wins",
         {{7, "<< /W (one) >>"}, {8, "1"}, {7, "<< /W (two) >>"}},
         "(two)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = ltest::indexed(vtest::make_pdf(c.objs));
        const vellix::ObjEntry* e = doc.find(7);
        ASSERT_NE(e, nullptr);
        const vellix::TextSpan r = vellix::dict_range(doc, *e);
        ASSERT_FALSE(r.empty());
        const std::string text(reinterpret_cast<const char*>(r.buf.data()) + r.from,
                               static_cast<std::size_t>(r.to - r.from));
        EXPECT_NE(text.find(c.want), std::string::npos) << text;
        int same = 0;
        for (const auto& o : doc.objs) same += o.num == 7;
        EXPECT_EQ(same, 1);
    }
}

TEST(ObjStm, NumbersPastTheLimitAreDropped) {
    const auto doc =
        ltest::indexed("3 0 obj 1 endobj\n8388608 0 obj 1 endobj\n" +
                       vtest::make_pdf({{5, objstm({{8388609, "1"}, {4, "2"}}, false)}}));
    EXPECT_EQ(doc.find(8388608), nullptr);
    EXPECT_EQ(doc.max_num, 4);
    EXPECT_NE(doc.find(3), nullptr);
    EXPECT_NE(doc.find(4), nullptr);
    EXPECT_EQ(doc.objs.size(), 2u);
}

TEST(ObjStm, PageTreeInsideObjectStreams) {
    const Members m = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"}};
    const auto l = ltest::load(vtest::make_pdf({{9, objstm(m, true)}}, "/Root 1 0 R"));
    ASSERT_TRUE(l.ok) << l.error;
    ASSERT_EQ(l.doc.pages.size(), 1u);
    EXPECT_EQ(l.doc.pages[0].obj_num, 3);
    EXPECT_EQ(l.doc.pages[0].rotate, 90);
    EXPECT_EQ(l.doc.pages[0].width, 300);
    EXPECT_EQ(l.doc.pages[0].height, 400);
}

TEST(ObjStm, ManyCorruptStreamsKeepNoMemory) {
    // 10,000 object streams of garbage that claims to be zlib data.
    std::string text = "%PDF-1.5\n";
    for (int i = 1; i <= 10000; ++i) {
        text += std::to_string(i) + " 0 obj\n" +
                raw_objstm("/N 100000 /First 10 /Filter /FlateDecode", "\x78\x9c\xff\xff garbage") +
                "\nendobj\n";
    }
    const auto doc = ltest::indexed(text);
    EXPECT_TRUE(doc.objs.empty());
    EXPECT_TRUE(doc.arena.blocks.empty());
}

}  // namespace
