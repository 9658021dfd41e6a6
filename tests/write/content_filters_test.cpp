// Content streams with the other standard filters, a Flate stream cut short,
// filters no reader decodes page content through, and comments in stream
// dictionaries: what gathering gives, what the report says, and that the
// pages drawn by pdftoppm show the input's marks through the calls' output
// and the command's (compact, kept document).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "base/error.h"
#include "load/doc.h"
#include "support/filter_encode.h"
#include "support/fixture.h"
#include "support/load_fixture.h"
#include "support/ppm.h"
#include "write/content.h"
#include "write/obj_cache.h"
#include "write/scale_doc.h"

namespace {

namespace fs = std::filesystem;
using vtest::Obj;

// Four marks, one per stream of the test pages: the filtered stream draws
// the second.
const std::string kMarks[] = {
    "0 0 1 rg 10 10 50 50 re f\n",
    // 72 bytes: whole rows for the predictors below, as producers write them.
    "1 0 0 rg 70 70 50 50 re f 0 g BT /F1 12 Tf 20 180 Td (filtered)Tj ET\n",
    "0 1 0 rg 130 130 50 50 re f\n",
    "0 0 0 rg 10 140 40 40 re f\n",
};

struct Shape {
    const char* name;
    std::string dict;  // the filter entries
    std::string data;  // kMarks[1] encoded
};

std::vector<Shape> shapes() {
    const std::string& m = kMarks[1];
    const std::string long_marks = m + m + m + m;
    return {
        {"AHx", "/Filter /ASCIIHexDecode", vtest::ascii_hex_encode(m)},
        {"A85", "/Filter /A85", vtest::ascii85_encode(m)},
        {"LZW", "/Filter /LZWDecode", vtest::lzw_encode(m)},
        {"LZW EarlyChange 0", "/Filter /LZW /DecodeParms << /EarlyChange 0 >>",
         vtest::lzw_encode(m, false)},
        {"RL", "/Filter /RunLengthDecode", vtest::run_length_encode(m)},
        {"Flate PNG", "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 9 >>",
         vtest::zlib_compress(vtest::png_predict(m, 9, 5))},
        {"Flate TIFF", "/Filter /Fl /DecodeParms << /Predictor 2 /Colors 3 /Columns 4 >>",
         vtest::zlib_compress(vtest::tiff_predict(m, 3, 4))},
        {"AHx Flate", "/Filter [/AHx /Fl]", vtest::ascii_hex_encode(vtest::zlib_compress(m))},
        {"A85 LZW", "/Filter [/ASCII85Decode /LZWDecode] /DecodeParms [null << /EarlyChange 1 >>]",
         vtest::ascii85_encode(vtest::lzw_encode(m))},
        {"A85 RL Flate", "/Filter [/A85 /RL /FlateDecode]",
         vtest::ascii85_encode(vtest::run_length_encode(vtest::zlib_compress(m)))},
        {"Crypt Identity", "/Filter /Crypt", m},
        {"long LZW", "/Filter /LZWDecode", vtest::lzw_encode(long_marks)},
    };
}

// A page of 200 x 200 with a font, whose contents are given, and the
// streams as objects 5 on.
std::string page_pdf(const std::string& contents, const std::vector<std::string>& streams) {
    std::vector<Obj> objs{{4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
    for (std::size_t i = 0; i < streams.size(); ++i)
        objs.push_back({static_cast<int>(5 + i), streams[i]});
    return vtest::one_page_pdf(
        "/MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >> /Contents " + contents,
        objs);
}

// The shape alone, and as the second of four streams (plain, Flate, the
// shape, plain).
std::string alone(const Shape& s) {
    return page_pdf("5 0 R", {vtest::stream(s.dict, s.data)});
}
std::string in_array(const Shape& s) {
    return page_pdf("[5 0 R 6 0 R 7 0 R 8 0 R]",
                    {vtest::stream("", kMarks[0]), vtest::stream(s.dict, s.data),
                     vtest::stream("/Filter /FlateDecode", vtest::zlib_compress(kMarks[2])),
                     vtest::stream("", kMarks[3])});
}

struct Gathered {
    std::string data;
    vellix::PageContent content;
};

Gathered gather(const std::string& pdf, bool keep_stored = false, bool check_stored = false) {
    Gathered g;
    vellix::PdfDoc doc;
    EXPECT_TRUE(vtest::load_fixture(pdf, doc));
    if (doc.pages.empty()) return g;
    vellix::ByteBuf scratch;
    vellix::ObjCache cache(doc);
    g.content = vellix::gather_page_content(cache, *doc.find(doc.pages[0].obj_num), scratch,
                                            nullptr, keep_stored, check_stored);
    g.data.assign(reinterpret_cast<const char*>(g.content.data.data()), g.content.data.size());
    return g;
}

TEST(ContentFilters, ArraysDecodeEveryStandardFilter) {
    for (const Shape& s : shapes()) {
        const Gathered g = gather(in_array(s));
        std::string want = kMarks[0] + "\n" + kMarks[1] + "\n" + kMarks[2] + "\n" + kMarks[3];
        if (std::string(s.name) == "long LZW")
            want = kMarks[0] + "\n" + kMarks[1] + kMarks[1] + kMarks[1] + kMarks[1] + "\n" +
                   kMarks[2] + "\n" + kMarks[3];
        EXPECT_EQ(g.data, want) << s.name;
        EXPECT_TRUE(g.content.repaired.empty()) << s.name;
        EXPECT_TRUE(g.content.undrawn.empty()) << s.name;
    }
}

TEST(ContentFilters, StreamInThePageDictionaryIsDecoded) {
    const std::string m = kMarks[1];
    const std::string data = vtest::ascii85_encode(vtest::zlib_compress(m));
    const std::string pdf =
        vtest::one_page_pdf("/MediaBox [0 0 200 200] /Contents << /Filter [/A85 /Fl] /Length " +
                            std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    EXPECT_EQ(gather(pdf).data, m);
}

TEST(ContentFilters, UndecodableFiltersAreNamed) {
    const char* filters[] = {"/DCTDecode", "/JBIG2Decode",
                             "/Crypt /DecodeParms << /Name /Secret >>", "[/FlateDecode /JPXDecode]",
                             "/NoSuchDecode"};
    for (const char* f : filters) {
        const Shape s{f, std::string("/Filter ") + f, "\xFF\xD8 not content"};
        // In an array the stream is left out, the others joined.
        const Gathered a = gather(in_array(s));
        EXPECT_EQ(a.data, kMarks[0] + "\n" + kMarks[2] + "\n" + kMarks[3]) << f;
        ASSERT_EQ(a.content.undrawn.size(), 1u) << f;
        EXPECT_EQ(a.content.undrawn[0].first, "content stream 6 0 R") << f;
        EXPECT_NE(a.content.undrawn[0].second.find("is none that page content is decoded through"),
                  std::string::npos)
            << a.content.undrawn[0].second;
        // Alone it stays as stored with its filter, as before, and is named.
        const Gathered one = gather(alone(s));
        EXPECT_EQ(one.data, s.data) << f;
        EXPECT_FALSE(one.content.filter_entries.empty()) << f;
        ASSERT_EQ(one.content.undrawn.size(), 1u) << f;
    }
}

// A Flate stream whose second half is missing: the prefix is drawn, and the
// damage named, alone and in an array, decoded or checked when kept stored.
TEST(ContentFilters, FlateCutShortKeepsItsPrefix) {
    std::string marks;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            marks +=
                "0 0 0 rg " + std::to_string(x * 10) + " " + std::to_string(y * 10) + " 8 8 re f\n";
    const std::string z = vtest::zlib_compress(marks);
    const std::string cut = z.substr(0, z.size() / 2);
    const Shape s{"cut", "/Filter /FlateDecode", cut};
    for (const bool array : {false, true}) {
        for (const auto& [keep, check] : {std::pair{false, false}, std::pair{true, true}}) {
            const Gathered g = gather(array ? in_array(s) : alone(s), keep, check);
            const std::string label =
                std::string(array ? "array" : "alone") + (keep ? " kept" : "");
            const std::size_t at = array ? kMarks[0].size() + 1 : 0;
            ASSERT_GT(g.data.size(), at + 1000) << label;
            const std::string prefix = g.data.substr(at, g.data.find('\n', at + 1000) - at);
            EXPECT_EQ(marks.compare(0, prefix.size(), prefix), 0) << label;
            ASSERT_EQ(g.content.repaired.size(), 1u) << label;
            EXPECT_EQ(g.content.repaired[0], std::string("content stream ") + (array ? "6" : "5") +
                                                 " 0 R (/FlateDecode) cut short: drawn as far as "
                                                 "it decodes")
                << label;
            if (keep && !array) {
                EXPECT_TRUE(g.content.joined) << "taken decoded, not stored";
            }
        }
    }
    // A whole stream kept stored stays stored when checked.
    const Shape whole{"whole", "/Filter /FlateDecode", z};
    const Gathered g = gather(alone(whole), true, true);
    EXPECT_EQ(g.data, z);
    EXPECT_EQ(g.content.filter_entries, " /Filter /FlateDecode");
    EXPECT_TRUE(g.content.repaired.empty());
}

TEST(ContentFilters, BombEndsWithAClearMessage) {
    std::string bomb;
    for (int i = 0; i < 200000; ++i) bomb += "\x81 ";
    const Shape s{"bomb", "/Filter /RunLengthDecode", bomb};
    vellix::PdfDoc doc;
    ASSERT_TRUE(vtest::load_fixture(in_array(s), doc));
    vellix::ByteBuf out;
    EXPECT_FALSE(vellix::build_output(doc, {vellix::ScaleMode::Percent, 0, 0, 1.0}, out,
                                      std::uint64_t{16} << 20));
    EXPECT_NE(std::string(vellix::error_text()).find("decodes to more than the memory limit"),
              std::string::npos)
        << vellix::error_text();
}

// A comment that holds ">>" in a stream dictionary and in the page's: the
// stream keyword, the data and the /Length are found past it.
TEST(ContentFilters, CommentsInDictionaries) {
    const std::string z = vtest::zlib_compress(kMarks[0]);
    const std::string pdf = vtest::make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R % a page >> or so\n /MediaBox [0 0 200 200] "
         "/Contents 4 0 R >>"},
        {4, "<< /Length " + std::to_string(z.size()) +
                " % note: >> is not the end\n /Filter "
                "/FlateDecode >>\nstream\n" +
                z + "\nendstream"},
    });
    EXPECT_EQ(gather(pdf).data, kMarks[0]);
}

std::vector<vtest::Image> render(const std::string& pdf, const fs::path& dir,
                                 const std::string& prefix) {
    vtest::run_command("timeout 60 pdftoppm -r 36 '" + pdf + "' '" + (dir / prefix).string() +
                       "' 2>/dev/null");
    std::vector<vtest::Image> images;
    for (const fs::path& p : vtest::rendered_files(dir, prefix))
        if (auto img = vtest::read_pnm(p)) images.push_back(std::move(*img));
    return images;
}

// Every shape, alone and in an array, drawn by pdftoppm: the calls' output
// and the command's (compact, document kept, a report) show the input's marks.
TEST(ContentFilters, RendersLikeTheInput) {
    if (vtest::run_command("command -v pdftoppm").empty()) GTEST_SKIP() << "no pdftoppm";
    vtest::TempDir dir;
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const Shape& s : shapes()) {
        inputs.emplace_back(std::string(s.name) + " alone", alone(s));
        inputs.emplace_back(std::string(s.name) + " in an array", in_array(s));
    }
    int n = 0;
    for (const auto& [label, pdf] : inputs) {
        const std::string tag = "f" + std::to_string(n++);
        const fs::path in = dir.path() / (tag + ".pdf");
        vtest::write_file(in, pdf);
        const auto want = render(in.string(), dir.path(), tag + "-in");
        ASSERT_EQ(want.size(), 1u) << label;
        vellix::PdfDoc doc;
        ASSERT_TRUE(vellix::doc_load(in.c_str(), doc)) << label;
        vellix::KeepReport report;
        vellix::ScaleOptions command;
        command.compact = command.keep_document = true;
        command.annotations = vellix::AnnotationMode::Live;
        command.report = &report;
        for (const auto& [mode, options] :
             {std::pair{"calls", vellix::ScaleOptions{}}, std::pair{"command", command}}) {
            const fs::path out = dir.path() / (tag + "-" + mode + ".pdf");
            ASSERT_TRUE(vellix::scale_doc(doc, out.c_str(), {vellix::ScaleMode::Percent, 0, 0, 1.0},
                                          options))
                << label << ": " << vellix::error_text();
            const auto got = render(out.string(), dir.path(), tag + "-" + mode);
            ASSERT_EQ(got.size(), 1u) << label;
            const vtest::ImageDiff d = vtest::compare_images(want[0], got[0], 64);
            EXPECT_TRUE(d.comparable && d.frac_over < 0.002)
                << label << " " << mode << ": " << d.frac_over * 100 << "% off";
        }
        for (const std::string& r : report.repaired) ADD_FAILURE() << label << ": repaired " << r;
        for (const auto& [what, why] : report.dropped)
            ADD_FAILURE() << label << ": dropped " << what << ": " << why;
    }
}

}  // namespace
