// The object scan: which headers count, where stream data starts and ends,
// and which entries the pruning pass removes.
#include <gtest/gtest.h>

#include "lex/dict.h"
#include "lex/tokens.h"
#include "load/dict_walk.h"
#include "load_support.h"
#include "support/fixture.h"

namespace {

using vellix::as_bytes;
using vellix::Bytes;

using Found = std::vector<std::pair<std::int64_t, std::int64_t>>;  // num, hdr_off

Found headers(const std::string& text) {
    Found out;
    for (const auto& e : ltest::scanned(text).objs) out.emplace_back(e.num, e.hdr_off);
    return out;
}

TEST(Scan, Headers) {
    const std::string digits400(400, '7');
    struct Case {
        const char* name;
        std::string text;
        Found want;
    } cases[] = {
        {"at the start", "1 0 obj 5 endobj", {{1, 0}}},
        {"two digits at the start", "12 0 obj 5 endobj", {{12, 0}}},
        {"letter touches the number", "x12 0 obj 5 endobj", {}},
        {"slash before the number", "/12 0 obj 5 endobj", {{12, 1}}},
        {"object number 0", "0 0 obj 5 endobj", {}},
        {"obj touches the generation", "1 0obj 5 endobj", {}},
        {"spaces, LF and TAB", "1   0\n\tobj 5 endobj", {{1, 0}}},
        {"VT between the numbers", "% \n3\v0 obj 5 endobj", {{3, 3}}},
        {"NUL between the numbers",
         "% \n3\x00"
         "0 obj 5 endobj",
         {}},
        {"no generation", "% 4 obj 5 endobj", {}},
        {"no endobj after it", "4 0 obj 5 end", {}},
        {"leading zeros are not digits of the value",
         "% 0000000000000000000000009 0 obj 5 endobj",
         {{9, 2}}},
        {"400-digit number", "% " + digits400 + " 0 obj 5 endobj", {}},
        {"400-digit generation", "% 8 " + digits400 + " obj 5 endobj", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headers(c.text), c.want);
    }
}

// A header candidate inside a literal string of the object before it is
// text of that string, when the string closes within that object's text.
TEST(Scan, HeadersInsideStrings) {
    struct Case {
        const char* name;
        std::string text;
        Found want;
    } cases[] = {
        {"in a string", "1 0 obj << /T (2 0 obj) >> endobj", {{1, 0}}},
        {"in a string of a bare value", "1 0 obj (copied from 2 0 obj) endobj", {{1, 0}}},
        {"in a nested string with an escaped paren",
         "1 0 obj << /T (a \\) (b) 2 0 obj) >> endobj",
         {{1, 0}}},
        {"after an escaped backslash the string has closed",
         "1 0 obj << /T (a\\\\) 2 0 obj 5 endobj",
         {{1, 0}, {2, 20}}},
        {"in a stream's dictionary",
         "1 0 obj << /T (2 0 obj) /Length 1 >> stream\nx\nendstream endobj",
         {{1, 0}}},
        {"in a string of the object found last",
         "1 0 obj (a) endobj 2 0 obj << /T (3 0 obj) >> endobj",
         {{1, 0}, {2, 19}}},
        // Damaged files: a string that does not close before the object's
        // endobj hides nothing.
        {"unclosed string", "1 0 obj << /T (abc >> endobj 2 0 obj 5 endobj", {{1, 0}, {2, 29}}},
        {"unclosed string before a nested header",
         "1 0 obj << /T (abc 2 0 obj 5 endobj",
         {{1, 0}, {2, 19}}},
        {"string after the object's endobj",
         "1 0 obj 5 endobj (2 0 obj 5 endobj)",
         {{1, 0}, {2, 18}}},
        {"parenthesis in a comment opens no string",
         "1 0 obj << /A % (\n/B 2 0 obj ) >> endobj",
         {{1, 0}, {2, 21}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headers(c.text), c.want);
    }
}

TEST(Scan, StreamDataStart) {
    // The data "abc" begins at the marker position in each case.
    struct Case {
        const char* name;
        std::string after_kw;
        std::int64_t skipped;  // bytes between the keyword's end and the data
    } cases[] = {
        {"CR LF", "\r\n", 2},          {"LF", "\n", 1},           {"CR alone", "\r", 1},
        {"spaces then LF", "  \n", 3}, {"other byte", "#abc", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string head = "1 0 obj\n<< /Length 3 >>stream";
        const std::string data = c.after_kw.back() == 'c' ? c.after_kw : c.after_kw + "abc";
        const auto doc = ltest::scanned(head + data + "\nendstream\nendobj\n");
        ASSERT_EQ(doc.objs.size(), 1u);
        const auto& e = doc.objs[0];
        EXPECT_EQ(e.stream_kw_off, static_cast<std::int64_t>(head.size()) - 6);
        EXPECT_EQ(e.data_off, static_cast<std::int64_t>(head.size()) + c.skipped);
        EXPECT_TRUE(e.is_stream);
    }
}

TEST(Scan, StreamExtents) {
    // The stream's data is "0123456789\nendstream!" (21 bytes) in each file.
    const std::string data = "0123456789\nendstream!";
    const auto file = [&](const std::string& length, const std::string& eol,
                          const std::string& more = "") {
        return "1 0 obj\n<< " + length + " >>\nstream\n" + data + eol + "endstream\nendobj\n" +
               more;
    };
    struct Case {
        const char* name;
        std::string text;
        std::int64_t data_len;  // -1: the stream is removed
    } cases[] = {
        {"exact length past an inner endstream", file("/Length 21", "\n"), 21},
        {"exact length, no EOL before endstream", file("/Length 21", ""), 21},
        {"length too short: first endstream, LF dropped", file("/Length 5", "\n"), 10},
        {"length too long", file("/Length 900", "\n"), 10},
        {"length not reaching endstream", file("/Length 12", "\n"), 10},
        {"indirect length to a later object", file("/Length 9 0 R", "\n", "9 0 obj\n21\nendobj\n"),
         21},
        {"indirect length to a missing object", file("/Length 9 0 R", "\n"), -1},
        {"indirect length to a stream", file("/Length 1 0 R", "\n"), -1},
        {"no length", file("/Filter /X", "\n"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = ltest::scanned(c.text);
        const auto* e = ltest::entry(doc, 1);
        if (c.data_len < 0) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->data_end - e->data_off, c.data_len);
        EXPECT_GT(e->endobj_off, e->data_end);
    }
}

TEST(Scan, EndOfLineBeforeEndstream) {
    // With an unusable length the data ends before one CR LF, LF or CR.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"\r\n", 3}, {"\n", 3}, {"\r", 3}, {"\n\n", 4}, {" ", 4}};
    for (const auto& [eol, want] : cases) {
        SCOPED_TRACE(testing::PrintToString(eol));
        const auto doc =
            ltest::scanned("1 0 obj\n<< /Length 99 >>\nstream\nabc" + eol + "endstream\nendobj\n");
        ASSERT_EQ(doc.objs.size(), 1u);
        EXPECT_EQ(doc.objs[0].data_end - doc.objs[0].data_off, want);
    }
}

TEST(Scan, PruneHeadersInsideStreamData) {
    const std::string inner = "7 0 obj 1 endobj ";
    const std::string s1 = "1 0 obj\n<< /Length " + std::to_string(inner.size()) + " >>\nstream\n" +
                           inner + "\nendstream\nendobj\n";
    {
        // Inside the kept stream's data: gone; right after it: kept.
        const auto doc = ltest::scanned(s1 + inner);
        ASSERT_EQ(doc.objs.size(), 2u);
        EXPECT_EQ(doc.objs[0].num, 1);
        EXPECT_EQ(doc.objs[1].num, 7);
        EXPECT_EQ(doc.objs[1].hdr_off, static_cast<std::int64_t>(s1.size()));
    }
    {
        // A stream without endstream takes itself and every later header along.
        const auto doc = ltest::scanned("3 0 obj 1 endobj\n" +
                                        std::string("4 0 obj\n<< /Length 99 >>\nstream\nxx\n") +
                                        "5 0 obj 1 endobj\n6 0 obj 1 endobj\n");
        ASSERT_EQ(doc.objs.size(), 1u);
        EXPECT_EQ(doc.objs[0].num, 3);
    }
    {
        // Removal moves the last entry into the hole: 2 has no length.
        const auto doc = ltest::scanned(
            "1 0 obj 1 endobj\n2 0 obj\n<< >>\nstream\nx\nendstream\nendobj\n"
            "3 0 obj 1 endobj\n4 0 obj 1 endobj\n");
        std::vector<std::int64_t> order;
        for (const auto& e : doc.objs) order.push_back(e.num);
        EXPECT_EQ(order, (std::vector<std::int64_t>{1, 4, 3}));
    }
}

// Data that holds a small PDF of its own: headers, a stream and endstream.
const std::string kInnerFile =
    "%PDF-1.4\n5 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
    "9 0 obj\n3\nendobj\n";

// The numbers found before pruning, in scan order.
std::vector<std::int64_t> numbers_found(const std::string& text) {
    std::vector<std::int64_t> out;
    for (const auto& e : ltest::scanned(text, false).objs) out.push_back(e.num);
    return out;
}

// A stream measured soundly by its /Length is jumped over: the headers in
// its data are never entries. Measured otherwise, its data is searched (and
// the pruning pass removes what lies inside), as before.
TEST(Scan, MeasuredStreamDataIsNotSearched) {
    const auto stream_obj = [](int num, const std::string& length) {
        return std::to_string(num) + " 0 obj\n<< /Length " + length + " >>\nstream\n" + kInnerFile +
               "\nendstream\nendobj\n";
    };
    const std::string exact = std::to_string(kInnerFile.size());
    const std::string after = "4 0 obj\n7\nendobj\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::int64_t> want;
    } cases[] = {
        {"direct length", stream_obj(1, exact) + after, {1, 4}},
        {"length object right after the stream",
         stream_obj(1, "4 0 R") + "4 0 obj\n" + exact + "\nendobj\n",
         {1, 4}},
        {"data touching endstream, length object right after",
         "1 0 obj\n<< /Length 4 0 R >>\nstream\n" + kInnerFile + "xendstream\nendobj\n4 0 obj\n" +
             std::to_string(kInnerFile.size() + 1) + "\nendobj\n",
         {1, 4}},
        {"length object before the stream",
         "4 0 obj\n" + exact + "\nendobj\n" + stream_obj(1, "4 0 R"),
         {4, 1}},
        // Unsound: too short, too long, a length object that does not fit,
        // or one that comes later than right after: searched as before.
        {"length too short", stream_obj(1, "20") + after, {1, 5, 2, 9, 4}},
        {"length too long", stream_obj(1, "100000") + after, {1, 5, 2, 9, 4}},
        {"length object of another value",
         stream_obj(1, "4 0 R") + "4 0 obj\n12\nendobj\n",
         {1, 5, 2, 9, 4}},
        {"length object further on",
         stream_obj(1, "4 0 R") + "6 0 obj\n1\nendobj\n4 0 obj\n" + exact + "\nendobj\n",
         {1, 5, 2, 9, 6, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numbers_found(c.text), c.want);
        // Jumped over or searched, the stream's extents are the same.
        const auto doc = ltest::scanned(c.text);
        const auto* e = ltest::entry(doc, 1);
        ASSERT_NE(e, nullptr);
        const auto inner = static_cast<std::int64_t>(c.text.find("%PDF-1.4"));
        EXPECT_EQ(e->data_off, inner);
        EXPECT_GT(e->endobj_off, e->data_end);
    }
}

// A stream whose data holds objects numbered like the file's own, and an
// indirect length whose number the data uses too: the definitions in the
// data must not replace the file's. Read through the data, the first 9 is
// the data's (3), the data seemed to end at its inner endstream, and the
// inner /Pages 2 (no kids) won over the file's.
TEST(Scan, ObjectsInsideStreamDataDefineNothing) {
    const std::string inner = kInnerFile;
    const std::string pdf = vtest::make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"},
        {4, "<< /Type /EmbeddedFile /Length 9 0 R >>\nstream\n" + inner + "\nendstream"},
        {9, std::to_string(inner.size())},
    });
    const auto l = ltest::load(pdf);
    ASSERT_TRUE(l.ok) << l.error;
    ASSERT_EQ(l.doc.pages.size(), 1u);
    EXPECT_EQ(l.doc.pages[0].width, 200);
    const auto* len = l.doc.find(9);
    ASSERT_NE(len, nullptr);
    EXPECT_GT(len->hdr_off, static_cast<std::int64_t>(pdf.find("endstream\nendobj\n9 0 obj")));
}

// A real file with an uncompressed PDF attached (qpdf writes every stream's
// length as an object right after it): the pages are the file's own, as
// qpdf lists them, and not the attachment's.
TEST(Scan, AttachedUncompressedPdf) {
    VTEST_REQUIRE_CORPUS();
    if (vtest::run_command("command -v qpdf").empty()) GTEST_SKIP() << "qpdf is not installed";
    const vtest::TempDir dir;
    const auto dev = vtest::corpus_dir() / "dev";
    const std::string inner = dir.join("inner.pdf"), att = dir.join("att.pdf"),
                      out = dir.join("out.pdf");
    int status = 0;
    vtest::run_command("qpdf --qdf --object-streams=disable '" +
                           (dev / "pikepdf__fourpages.pdf").string() + "' '" + inner +
                           "' && qpdf --add-attachment '" + inner + "' -- '" +
                           (dev / "qpdf__boxes.pdf").string() + "' '" + att +
                           "' && qpdf --qdf --object-streams=disable --compress-streams=n "
                           "--stream-data=uncompress '" +
                           att + "' '" + out + "'",
                       &status);
    ASSERT_EQ(status, 0);
    // The attachment is there, uncompressed, with object headers inside.
    const std::string img = vtest::read_file(out);
    ASSERT_NE(img.find("/Type /Pages"), img.rfind("/Type /Pages"));
    const std::string listing =
        vtest::run_command("qpdf --show-pages '" + out + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    std::vector<std::int64_t> want;
    for (std::size_t at = 0; (at = listing.find("page ", at)) != std::string::npos;) {
        const std::size_t colon = listing.find(": ", at);
        want.push_back(std::stoll(listing.substr(colon + 2)));
        at = colon;
    }
    ASSERT_EQ(want.size(), 8u);
    vellix::PdfDoc doc;
    ASSERT_TRUE(vellix::doc_load(out.c_str(), doc)) << vellix::error_text();
    std::vector<std::int64_t> got;
    for (const auto& pg : doc.pages) got.push_back(pg.obj_num);
    EXPECT_EQ(got, want);
}

// With a budget and without, the same answers.
TEST(StreamKeyword, AfterTheMatchingClose) {
    struct Case {
        const char* name;
        std::string in;
        std::int64_t pos, want;
    };
    const Case cases[] = {
        {"crlf", "<< /Length 5 >>\r\nstream\r\n", 0, 17},
        {"endobj", "<< /Length 5 >>endobj", 0, -1},
        {"streamer", "<< /A 1 >> streamer", 0, -1},
        {"inner dict", "<< /Filter /FlateDecode /DecodeParms << /Columns 4 >> >> stream", 0, 57},
        {"directly after", "<< /A 1 >>stream", 0, 10},
        {"any white-space", std::string("<<>> \n\t\f\r\0stream", 16), 0, 10},
        {">> inside a string", "<< /A (>>) >>stream", 0, 13},
        {"escaped paren", "<< /A (\\)>>) >>stream", 0, 15},
        {"stray close first", ">> << /A 1 >> stream", 0, -1},
        {"lone < on last byte", "<< /A <", 0, -1},
        {"lone > on last byte", "<< /A >", 0, -1},
        {"( on last byte", "<< /A (", 0, -1},
        {"string runs to end", "<< /A (abc", 0, -1},
        {"pos at end", "<<>>stream", 10, -1},
        {"negative pos", "<<>>stream", -3, -1},
        {"lone > and hex", "<< /A <41> /B 1 > 0 >> stream", 0, 23},
        {"vt is no white-space", "<<>>\x0bstream", 0, -1},
        {"a comment holds >>", "<< /Length 31 % note: >> is not the end\n >>\nstream", 0, 44},
        {"a comment holds <<", "<< /A 1 % <<\r>> stream", 0, 16},
        {"a comment holds (", "<< /A 1 % (\n>> stream", 0, 15},
        {"a comment runs to the end", "<< /A 1 % >> stream", 0, -1},
        {"a hex string before >>", "<< /ID <41>>> stream", 0, 14},
        {"a hex string runs to the end", "<< /ID <41 >> stream", 0, -1},
        {"% inside a string", "<< /A (%) >> stream", 0, 13},
    };
    for (const Case& c : cases) {
        const Bytes b = as_bytes(c.in);
        vellix::WalkBudget budget(ssize(b));
        EXPECT_EQ(vellix::stream_kw_after(b, c.pos), c.want) << c.name;
        EXPECT_EQ(vellix::stream_kw_after(b, c.pos, budget), c.want) << c.name;
    }
}

TEST(Scan, NestedDictionariesStayLinear) {
    // Every header opens a dictionary that the next one nests in, and none
    // closes: walked per header, that is quadratic; the budget stops it.
    std::string text;
    for (int i = 1; i <= 200000; ++i) text += std::to_string(i) + " 0 obj << /A ";
    text += "endobj\n";
    const auto doc = ltest::scanned(text);
    EXPECT_EQ(doc.objs.size(), 200000u);
    for (const auto& e : doc.objs) ASSERT_FALSE(e.is_stream);
}

TEST(Scan, UnclosedStringsStayLinear) {
    // Every header opens a string that never closes, and every object's text
    // runs to the one endobj: read per header, that is quadratic.
    std::string text;
    for (int i = 1; i <= 200000; ++i) text += std::to_string(i) + " 0 obj << /A (";
    text += "endobj\n";
    EXPECT_EQ(ltest::scanned(text).objs.size(), 200000u);
}

// In files that qpdf finds sound, every direct /Length measures its stream:
// "endstream" follows the data, after an optional end-of-line.
TEST(StreamExtents, DirectLengthsOfSoundFilesReachEndstream) {
    VTEST_REQUIRE_CORPUS();
    int streams = 0;
    for (const vtest::CorpusRow& row : vtest::corpus_manifest()) {
        if (row.set != "dev" || row.get("qpdf_check") != "ok") continue;
        const std::string img = vtest::read_file(row.path());
        const Bytes b = as_bytes(img);
        const std::int64_t len = vellix::ssize(b);
        std::int64_t pos = 0;
        for (std::int64_t k; (k = vellix::find_kw(b, pos, "obj")) >= 0;) {
            pos = k + 3;
            const std::int64_t d = vellix::skip_ws(b, pos, len);
            if (d + 1 >= len || img[static_cast<std::size_t>(d)] != '<' ||
                img[static_cast<std::size_t>(d + 1)] != '<') {
                continue;
            }
            const std::int64_t s = vellix::stream_kw_after(b, d);
            if (s < 0) continue;
            std::int64_t length = 0, ref = 0;
            vellix::parse_length(b, d, s, length, ref);
            // Data starts after "stream" and its CRLF or LF.
            std::int64_t data = s + 6;
            if (data < len && img[static_cast<std::size_t>(data)] == '\r') ++data;
            if (data < len && img[static_cast<std::size_t>(data)] == '\n') ++data;
            if (length < 0 || length > len - data) continue;
            const std::int64_t e = vellix::skip_ws(b, data + length, len);
            // Data may end in a letter: "endstream" can touch it.
            EXPECT_EQ(img.compare(static_cast<std::size_t>(e), 9, "endstream"), 0)
                << row.file << ": stream at " << s << " with /Length " << length;
            pos = data + length;
            ++streams;
        }
    }
    EXPECT_GT(streams, 1000);
}

}  // namespace
