// Hostile files: each claims sizes, counts or depths meant to cost time or
// memory, and each must end in a result or message with bounded work.
#include <gtest/gtest.h>

#include "load_support.h"
#include "support/fixture.h"

namespace {

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kTree = "<< /Type /Pages /Kids [3 0 R] >>";
const std::string kPage = "<< /Type /Page /MediaBox [0 0 100 100] >>";

std::string broken(std::int64_t root) {
    return "could not resolve the page tree (obj " + std::to_string(root) +
           " is not a /Pages or /Page object, or tree is broken)";
}

TEST(Hostile, Messages) {
    const std::string d400(400, '9');
    struct Case {
        const char* name;
        std::string file;
        std::string message;  // empty: loads
    } cases[] = {
        {"400-digit /Pages value",
         vtest::make_pdf(
             {{1, "<< /Type /Catalog /Pages " + d400 + " 0 R >>"}, {2, kTree}, {3, kPage}}),
         broken(999999999999999999)},
        {"400-digit kid",
         vtest::make_pdf({{1, kCatalog}, {2, "<< /Type /Pages /Kids [" + d400 + " 0 R] >>"}}),
         broken(2)},
        {"400-digit /Root falls back to /Catalog",
         vtest::make_pdf({{1, kCatalog}, {2, kTree}, {3, kPage}}, "/Root " + d400 + " 0 R"), ""},
        {"400-digit /Rotate",
         vtest::make_pdf({{1, kCatalog},
                          {2, "<< /Type /Pages /Rotate " + d400 + " /Kids [3 0 R] >>"},
                          {3, kPage}}),
         ""},
        {"/Length 2^62",
         vtest::make_pdf({{1, kCatalog},
                          {2, kTree},
                          {3, kPage},
                          {4, "<< /Length 4611686018427387904 >>\nstream\nabc\nendstream"}}),
         ""},
        {"/Length -2^63",
         vtest::make_pdf({{1, kCatalog},
                          {2, kTree},
                          {3, kPage},
                          {4, "<< /Length -9223372036854775808 >>\nstream\nabc\nendstream"}}),
         ""},
        {"/N 100000 over garbage",
         vtest::make_pdf(
             {{1, kCatalog},
              {2, kTree},
              {3, kPage},
              {4, vtest::stream("/Type /ObjStm /N 100000 /First 3", std::string(5000, '#'))}}),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = ltest::load(c.file);
        EXPECT_EQ(l.ok, c.message.empty()) << l.error;
        EXPECT_EQ(l.error, c.message);
    }
}

TEST(Hostile, HugeLengthStillMeasured) {
    const auto doc = ltest::scanned(
        "4 0 obj << /Length 4611686018427387904 >>\nstream\nabc\nendstream\nendobj\n");
    ASSERT_EQ(doc.objs.size(), 1u);
    EXPECT_EQ(doc.objs[0].data_end - doc.objs[0].data_off, 3);
}

TEST(Hostile, ManyTrailersAfterOneTable) {
    // 200,000 trailer dictionaries share one startxref: each one's range runs
    // to it, and the last /Root wins.
    std::string text = vtest::make_pdf({{1, kCatalog}, {2, kTree}, {3, kPage}});
    const auto table = text.find("xref\n0 ");
    std::string tail = text.substr(table);
    text.resize(table);
    const std::string table_part = tail.substr(0, tail.find("trailer"));
    text += table_part;
    for (int i = 0; i < 200000; ++i) text += "trailer << /Size 4 >>\n";
    text += "trailer << /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    vellix::PdfDoc doc = ltest::image_doc(text);
    vellix::read_trailer(doc);
    EXPECT_EQ(doc.root_num, 1);
}

TEST(Hostile, LengthsIntoOneLongBlankRun) {
    // 20,000 streams whose lengths all land in one run of 1 MB of spaces:
    // the run is walked once, not once per stream. Direct lengths measure
    // the first stream to the run, and the scan jumps over the rest inside
    // it; lengths held by objects after the run leave every stream to the
    // measuring pass.
    const int n = 20000;
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct lengths" : "length objects");
        std::string text;
        std::vector<std::size_t> data_at;
        for (int i = 1; i <= n; ++i) {
            text += std::to_string(i) + " 0 obj << /Length " +
                    (direct ? "1000000000" : std::to_string(n + i) + " 0 R") + " >>\nstream\n";
            data_at.push_back(text.size());
            text += "x\nendstream\nendobj\n";
        }
        const std::size_t run = text.size();
        text += std::string(1000000, ' ') + "endstream\nendobj\n";
        // Each length (fixed width) points i bytes into the run.
        for (int i = 0; i < n; ++i) {
            std::string v = std::to_string(run - data_at[static_cast<std::size_t>(i)] +
                                           static_cast<std::size_t>(i));
            if (direct) {
                const std::size_t at =
                    text.rfind("/Length 1000000000", data_at[static_cast<std::size_t>(i)]);
                v.insert(0, 10 - v.size(), '0');
                text.replace(at + 8, 10, v);
            } else {
                text += std::to_string(n + 1 + i) + " 0 obj " + v + " endobj\n";
            }
        }
        const auto doc = ltest::scanned(text, false);
        ASSERT_EQ(doc.objs.size(), static_cast<std::size_t>(direct ? 1 : 2 * n));
        for (int i = 0; i < (direct ? 1 : n); ++i) {
            ASSERT_EQ(doc.objs[static_cast<std::size_t>(i)].data_end,
                      static_cast<std::int64_t>(run) + i);
        }
    }
}

TEST(Hostile, NestedObjectsEndInAMessage) {
    // Every node's dictionary holds the next node and none closes before a
    // shared endobj: reading each node's whole range would be quadratic.
    std::string text = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    const int n = 100000;
    for (int i = 2; i < n; ++i) {
        text +=
            std::to_string(i) + " 0 obj << /Type /Pages /Kids [" + std::to_string(i + 1) + " 0 R] ";
    }
    text += std::to_string(n) + " 0 obj << /Type /Page >> endobj\n";
    const auto l = ltest::load(text);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.error, broken(2));
}

TEST(Hostile, DecompressionBombInObjectStream) {
    // 64 MB of blanks in a few kilobytes: decoded with enlarged blocks, then
    // refused because its one member is over 1 MiB; nothing is kept.
    const std::string z = vtest::zlib_compress(std::string(64 << 20, ' '), 9);
    const auto doc = ltest::indexed(vtest::make_pdf(
        {{4, vtest::stream("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", z)}}));
    EXPECT_TRUE(doc.objs.empty());
    EXPECT_TRUE(doc.arena.blocks.empty());
}

TEST(Hostile, TwentyThousandPages) {
    // 20,000 pages and 200,000 objects: loads (linear work per object).
    std::vector<vtest::Obj> objs = {{1, kCatalog}};
    std::string kids;
    int num = 3;
    for (int p = 0; p < 20000; ++p) {
        kids += std::to_string(num) + " 0 R ";
        objs.push_back(
            {num, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Font << /F1 " +
                      std::to_string(num + 1) + " 0 R >> >> >>"});
        for (int k = 1; k < 10; ++k)
            objs.push_back({num + k, "<< /Type /Font /N " + std::to_string(k) + " >>"});
        num += 10;
    }
    objs.push_back({2, "<< /Type /Pages /Kids [" + kids + "] >>"});
    const auto l = ltest::load(vtest::make_pdf(objs));
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.doc.pages.size(), 20000u);
    EXPECT_EQ(l.doc.objs.size(), 200002u);
}

TEST(Hostile, EveryTruncation) {
    // A small file with a stream, an object stream and a tree, cut at every
    // length: each cut loads or fails with a message.
    const std::string full =
        vtest::make_pdf({{1, kCatalog},
                         {2, kTree},
                         {3, "<< /Type /Page /Contents 4 0 R >>"},
                         {4, vtest::stream("", "0 0 m")},
                         {5, vtest::stream("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                                           vtest::zlib_compress("6 0 (x)"))}});
    for (std::size_t n = 1; n < full.size(); ++n) {
        const auto l = ltest::load(full.substr(0, n));
        if (!l.ok) {
            ASSERT_FALSE(l.error.empty()) << n;
        } else {
            ASSERT_FALSE(l.doc.pages.empty()) << n;
        }
    }
}

}  // namespace
