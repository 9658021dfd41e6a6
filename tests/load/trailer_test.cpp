// The trailer facts: /Root and /Encrypt through startxref, the /Prev chain of
// cross-reference streams and the trailers after a classic table.
#include <gtest/gtest.h>

#include "load_support.h"

namespace {

// A file body followed by "startxref\n<offset of marker>\n%%EOF"; the offset
// is that of the first occurrence of `at` (or the literal value given).
std::string with_startxref(const std::string& body, const std::string& at) {
    // The first match counts, so a marker must not turn up earlier in the body. The case whose
    // body opens with "startxref\n999999\n" searches for "xref\n0", because a plain "xref" would
    // match inside "startxref"; its offset comes out as 17. The body starts the returned text, so
    // an offset into it is also a file offset.
    const auto p = body.find(at);
    return body + "startxref\n" + std::to_string(p == std::string::npos ? 0 : p) + "\n%%EOF\n";
}

// The four data bytes are filler that matches /Length 4, so the cases differ only in the
// dictionary text they pass in.
std::string xref_stream(int num, const std::string& dict) {
    return std::to_string(num) + " 0 obj\n<< /Type /XRef " + dict +
           " /Length 4 >>\nstream\nabcd\nendstream\nendobj\n";
}

// Each row pairs a file with the root number and encryption flag expected after read_trailer; a
// root of -1 means that no usable /Root may be found.
TEST(Trailer, RootAndEncrypt) {
    const std::string table = "xref\n0 1\n0000000000 65535 f \n";
    // A chain of two xref streams: 20 is newest, its /Prev leads to 10.
    const std::string chain = xref_stream(10, "/Root 3 0 R") + xref_stream(20, "/Root 7 0 R");
    // Object 10 opens the chain, so this is "0". It holds for chain2 as well, where only object
    // 20, further on, has a longer dictionary.
    const std::string chain_off = std::to_string(chain.find("10 0 obj"));
    const std::string chain2 =
        xref_stream(10, "/Root 3 0 R") + xref_stream(20, "/Root 7 0 R /Prev " + chain_off);
    // The table sits at offset 0, which is where /Prev 0 leads. The expected root is 3, not 7: the
    // trailer behind the table overrides the newer stream, unlike in chain2, where the newest
    // stream wins.
    const std::string to_table_body =
        table + "trailer\n<< /Root 3 0 R >>\n" + xref_stream(20, "/Root 7 0 R /Prev 0");
    struct Case {
        const char* name;
        std::string file;
        std::int64_t root;
        bool encrypted;
    } cases[] = {
        {"classic trailer",
         with_startxref(table + "trailer\n<< /Size 9 /Root 1 0 R /Encrypt 8 0 R >>\n", "xref"), 1,
         true},
        {"later of two trailers wins",
         with_startxref(table + "trailer\n<< /Root 2 0 R >>\ntrailer\n<< /Root 5 0 R >>\n", "xref"),
         5, false},
        {"only the first of a repeated /Root",
         with_startxref(table + "trailer\n<< /Root /X /Root 4 0 R >>\n", "xref"), -1, false},
        {"a nested /Root is not the trailer's",
         with_startxref(table + "trailer\n<< /Info << /Root 4 0 R >> /Size 2 >>\n", "xref"), -1,
         false},
        {"a nested /Encrypt is not the trailer's",
         with_startxref(table + "trailer\n<< /Root 4 0 R /X << /Encrypt 5 0 R >> >>\n", "xref"), 4,
         false},
        {"last startxref is used",
         with_startxref("startxref\n999999\n" + table + "trailer\n<< /Root 6 0 R >>\n", "xref\n0"),
         6, false},
        {"startxref -1", table + "trailer\n<< /Root 6 0 R /Encrypt 1 0 R >>\nstartxref\n-1\n", -1,
         false},
        {"startxref past the end", table + "trailer\n<< /Root 6 0 R >>\nstartxref\n100000\n", -1,
         false},
        {"startxref on garbage", with_startxref("junk\ntrailer\n<< /Root 6 0 R >>\n", "junk"), -1,
         false},
        {"xref stream chain, newest wins", with_startxref(chain2, "20 0 obj"), 7, false},
        {"chain ends without /Prev", with_startxref(chain, "20 0 obj"), 7, false},
        {"only the first /Root of a chain object",
         with_startxref(xref_stream(20, "/Root /X /Root 4 0 R"), "20 0 obj"), -1, false},
        {"chain reaching a classic table", with_startxref(to_table_body, "20 0 obj"), 3, false},
        {"object without generation number",
         with_startxref("12 obj\n<< /Root 9 0 R >>\nendobj\n", "12 obj"), 9, false},
        {"non-stream object: its own dictionary only",
         with_startxref("5 0 obj\n<< /Size 1 >>\nendobj\n% /Root 8 0 R\n", "5 0 obj"), -1, false},
        {"chain object without a dictionary",
         with_startxref("5 0 obj\n[/Root 8 0 R]\nendobj\n", "5 0 obj"), -1, false},
        {"nested /Prev not followed",
         with_startxref(
             xref_stream(10, "/Root 3 0 R") + xref_stream(20, "/X << /Prev " + chain_off + " >>"),
             "20 0 obj"),
         -1, false},
    };
    for (const auto& c : cases) {
        // The rows share the two checks below, so the trace is what tells which one failed.
        SCOPED_TRACE(c.name);
        // A new document for each row keeps a root or flag found in one file from satisfying the
        // next.
        vellix::PdfDoc doc = ltest::image_doc(c.file);
        vellix::read_trailer(doc);
        EXPECT_EQ(doc.root_num, c.root);
        EXPECT_EQ(doc.encrypted, c.encrypted);
    }
}

TEST(Trailer, PrevLoopStops) {
    // /Prev points back at its own object; the walk ends after 32 objects.
    const std::string obj =
        "20 0 obj\n<< /Prev 0 /Encrypt 1 0 R >>\nstream\nx\nendstream\nendobj\n";
    // The object starts at offset 0, so startxref and /Prev both lead to it.
    vellix::PdfDoc doc = ltest::image_doc(obj + "startxref\n0\n%%EOF\n");
    vellix::read_trailer(doc);
    // The flag must survive the repeated visits to the same object. A walk without a limit would
    // show up as a hang here, not as a failed check.
    EXPECT_TRUE(doc.encrypted);
}

}  // namespace
