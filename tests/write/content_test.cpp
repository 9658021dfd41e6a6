// Gathering page content: single streams, arrays joined with line feeds,
// streams kept encoded with their filter entries, inline streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "load/doc.h"
#include "support/fixture.h"
#include "support/load_fixture.h"
#include "write/content.h"
#include "write/obj_cache.h"

namespace {

using vtest::Obj;
using vtest::one_page_pdf;
using vtest::stream;
using vtest::zlib_compress;

// ASSERT_TRUE needs a function returning void, so loading sits in its own helper. A failed load is
// recorded as a test failure but returns only from here; gather() still runs on and has to cope
// with a document without pages.
void load(const std::string& pdf, vellix::PdfDoc& doc) {
    ASSERT_TRUE(vtest::load_fixture(pdf, doc));
}

// Owns copies of what the gatherer returned, because the document and the scratch buffer the data
// may point into are gone once gather() returns.
struct Gathered {
    std::string data;
    std::string filter_entries;
    bool in_image = false;  // the data is a view into the file image
};

// Runs the gatherer on the first page of an in-memory PDF. A document without pages, or a page
// object that cannot be found, gives an empty Gathered, which a case expecting no data would
// accept; the failure recorded by load() is what still marks a PDF that did not load.
Gathered gather(const std::string& pdf) {
    vellix::PdfDoc doc;
    load(pdf, doc);
    Gathered g;
    if (doc.pages.empty()) return g;
    const vellix::ObjEntry* page = doc.find(doc.pages[0].obj_num);
    if (page == nullptr) return g;
    // Must outlive the copy into g.data below, since the returned content is a view and may point
    // into this buffer.
    vellix::ByteBuf scratch;
    vellix::ObjCache cache(doc);
    const vellix::PageContent c = vellix::gather_page_content(cache, *page, scratch);
    g.data.assign(reinterpret_cast<const char*>(c.data.data()), c.data.size());
    g.filter_entries = c.filter_entries;
    const auto* first = doc.data.data();
    // Tells by address whether the bytes were used where they lie in the file or were written
    // elsewhere. This must be worked out while doc is still alive. Empty data counts as not in the
    // image.
    g.in_image =
        !c.data.empty() && c.data.data() >= first && c.data.data() < first + doc.data.size();
    return g;
}

// The two pieces end and begin with an operator: joined without a separator, "S" and "Q" would run
// together into the single token "SQ", so the array cases show that the line feed is really there.
const std::string kA = "0 0 m 10 10 l S";
const std::string kB = "Q q 1 0 0 RG";

// The extra text goes into the stream dictionary after /Filter and needs its own leading space. It
// describes the stream only: the data is plain zlib output even when a predictor is named.
Obj flate(int num, const std::string& data, const std::string& extra = "") {
    return {num, stream("/Filter /FlateDecode" + extra, zlib_compress(data))};
}

TEST(GatherContent, Cases) {
    struct Case {
        const char* name;
        std::string page_entries;
        std::vector<Obj> objs;
        std::string data;
        std::string filter_entries;
    };
    const std::string hex = "30203020 6d>";
    const std::vector<Case> cases = {
        {"no contents", "", {}, "", ""},
        {"one flate stream", "/Contents 4 0 R", {flate(4, kA)}, kA, ""},
        {"flate in a one-element array of filters",
         "/Contents 4 0 R",
         {{4, stream("/Filter [/FlateDecode] /DecodeParms null", zlib_compress(kA))}},
         kA,
         ""},
        {"array joined with one line feed",
         "/Contents [4 0 R 5 0 R]",
         {flate(4, kA), {5, stream("", kB)}},
         kA + "\n" + kB,
         ""},
        {"array with a missing element",
         "/Contents [4 0 R 99 0 R 5 0 R]",
         {flate(4, kA), flate(5, kB)},
         kA + "\n" + kB,
         ""},
        {"array naming one stream twice",
         "/Contents [4 0 R 4 0 R]",
         {flate(4, kA)},
         kA + "\n" + kA,
         ""},
        {"array element with another filter is decoded",
         "/Contents [4 0 R 5 0 R 6 0 R]",
         {flate(4, kA), {5, stream("/Filter /ASCIIHexDecode", hex)}, flate(6, kB)},
         kA + "\n0 0 m\n" + kB,
         ""},
        {"array element whose predictor rows are bad gives the rows before them",
         "/Contents [4 0 R 5 0 R]",
         {flate(4, kA), flate(5, kB, " /DecodeParms << /Predictor 12 >>")},
         kA + "\n",
         ""},
        {"array of one undecodable element",
         "/Contents [4 0 R]",
         {{4, stream("/Filter /FlateDecode", "not zlib at all")}},
         "",
         ""},
        {"empty array", "/Contents []", {}, "", ""},
        {"reference to object 0", "/Contents 0 0 R", {}, "", ""},
        {"reference to a missing object", "/Contents 9 0 R", {}, "", ""},
        {"array kept in an object of its own",
         "/Contents 7 0 R",
         {flate(4, kA), flate(5, kB), {7, "[4 0 R 5 0 R]"}},
         kA + "\n" + kB,
         ""},
        {"non-stream, non-array object", "/Contents 7 0 R", {{7, "42"}}, "", ""},
        {"hex filter kept encoded",
         "/Contents 4 0 R",
         {{4, stream("/Filter /ASCIIHexDecode", hex)}},
         hex,
         " /Filter /ASCIIHexDecode"},
        {"predictor kept encoded with its parameters",
         "/Contents 4 0 R",
         {{4, stream("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>", "xyz")}},
         "xyz",
         " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>"},
        {"filter chain kept encoded",
         "/Contents 4 0 R",
         {{4, stream("/Filter [/ASCII85Decode /FlateDecode]", "abc~>")}},
         "abc~>",
         " /Filter [/ASCII85Decode /FlateDecode]"},
        {"filter values through references resolved",
         "/Contents 4 0 R",
         {{4, stream("/Filter 8 0 R /DecodeParms 9 0 R", "lzw")},
          {8, "/LZWDecode"},
          {9, "<< /EarlyChange 10 0 R >>"},
          {10, "0"}},
         "lzw",
         " /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>"},
        {"one-element array keeps its encoded stream",
         "/Contents [4 0 R]",
         {{4, stream("/Filter /RunLengthDecode",
                     "\x02"
                     "abc\x80")}},
         "\x02"
         "abc\x80",
         " /Filter /RunLengthDecode"},
        {"filter array left open is no usable filter",
         "/Contents 4 0 R",
         {{4, stream("/Filter [/ASCII85Decode /FlateDecode", "abc~>")}},
         "",
         ""},
        {"filter through a reference to an open array",
         "/Contents 4 0 R",
         {{4, stream("/Filter 8 0 R", "abc~>")}, {8, "[/ASCII85Decode"}},
         "",
         ""},
        {"a bare object number as a reference that lost its G R",
         "/Contents 4",
         {flate(4, kA)},
         kA,
         ""},
        {"string in the page naming /Contents is not the key",
         "/Info (/Contents 5 0 R) /Contents 4 0 R",
         {flate(4, kA), flate(5, kB)},
         kA,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Gathered g = gather(one_page_pdf(c.page_entries, c.objs));
        EXPECT_EQ(g.data, c.data);
        EXPECT_EQ(g.filter_entries, c.filter_entries);
    }
}

// Pins down where the bytes live, not just their value: an unfiltered stream is returned as a view
// into the loaded file without a copy, while inflated data has to lie outside it.
TEST(GatherContent, StoredStreamIsUsedInPlace) {
    const Gathered stored = gather(one_page_pdf("/Contents 4 0 R", {{4, stream("", kA)}}));
    EXPECT_EQ(stored.data, kA);
    EXPECT_TRUE(stored.in_image);
    const Gathered inflated = gather(one_page_pdf("/Contents 4 0 R", {flate(4, kA)}));
    EXPECT_EQ(inflated.data, kA);
    EXPECT_FALSE(inflated.in_image);
}

// Content far more compressible than 20:1 must come out whole.
TEST(GatherContent, HighlyCompressedStreamIsComplete) {
    // The line is 15 bytes long, so the loop stops after 266667 lines at 4000005 bytes.
    std::string big;
    while (big.size() < 4000000) big += "1 0 0 1 0 0 cm\n";
    const Gathered g = gather(one_page_pdf("/Contents 4 0 R", {flate(4, big)}));
    EXPECT_EQ(g.data.size(), big.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of four megabytes;
    // the size check above gives the readable message.
    EXPECT_TRUE(g.data == big);
}

// Here the stream is written directly as the value of /Contents inside the page object, with no
// object number of its own. The data is taken only when the stream keyword follows the dictionary,
// /Length leads to a number and that many bytes fit before the page's dictionary ends.
TEST(GatherContent, StreamWrittenAfterADictionary) {
    struct Case {
        const char* name;
        std::string contents;  // the value of /Contents, up to the page's ">>"
        std::vector<Obj> objs;
        std::string data;
    };
    // The ten digits match /Length 10 exactly, so a wrong start after CR LF or LF would shift the
    // result and show. With /Length 500 the data would run past the page's end, and the expected
    // result is nothing at all, not the ten digits that are there.
    const std::vector<Case> cases = {
        {"CR LF after the keyword",
         "<< /Length 10 >> stream\r\n0123456789\nendstream",
         {},
         "0123456789"},
        {"LF after the keyword",
         "<< /Length 10 >> stream\n0123456789\nendstream",
         {},
         "0123456789"},
        {"indirect length",
         "<< /Length 7 0 R >> stream\n0123456789\nendstream",
         {{7, "10"}},
         "0123456789"},
        {"indirect length naming a stream",
         "<< /Length 7 0 R >> stream\n0123456789\nendstream",
         {{7, stream("", "10")}},
         ""},
        {"data past the page's dictionary",
         "<< /Length 500 >> stream\n0123456789\nendstream",
         {},
         ""},
        {"no stream keyword", "<< /Length 10 >>", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Gathered g = gather(one_page_pdf("/Contents " + c.contents, c.objs));
        EXPECT_EQ(g.data, c.data);
        EXPECT_EQ(g.filter_entries, "");
    }
}

}  // namespace
