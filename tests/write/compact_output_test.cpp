// Compact output: content kept as stored or joined and compressed, objects
// packed into object streams behind a cross-reference stream. Small
// fixtures show each path; every corpus file is checked with qpdf, pdfinfo,
// pdftoppm (against the classic output's pictures) and our own loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../fuzz/output_check.h"
#include "base/bytebuf.h"
#include "base/error.h"
#include "load/decoded_stream.h"
#include "load/doc.h"
#include "support/fixture.h"
#include "support/ppm.h"
#include "write/scale_doc.h"

namespace {

namespace fs = std::filesystem;
using vtest::Obj;
using vtest::stream;
using vtest::zlib_compress;

const vellix::ScaleTarget kA4{vellix::ScaleMode::Fit, 595.28, 841.89, 1.0};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The output for doc, or "" when building fails; keep asks for what the
// command keeps besides (document parts, live annotations).
std::string build(const vellix::PdfDoc& doc, bool compact, bool keep = false) {
    vellix::ScaleOptions options;
    options.compact = compact;
    if (keep) {
        options.keep_document = true;
        options.annotations = vellix::AnnotationMode::Live;
    }
    vellix::ByteBuf out;
    if (!vellix::build_output(doc, kA4, options, out,
                              vellix::output_limit(static_cast<std::int64_t>(doc.data.size()))))
        return {};
    return std::string(out.view());
}

bool load(const std::string& image, vellix::PdfDoc& doc) {
    return vellix::doc_load_image(std::vector<std::uint8_t>(image.begin(), image.end()), "output",
                                  doc);
}

// The decoded data of stream num of doc, or "<none>".
std::string decoded(const vellix::PdfDoc& doc, std::int64_t num) {
    const vellix::ObjEntry* e = doc.find(num);
    if (e == nullptr || !e->is_stream) return "<none>";
    vellix::ByteBuf scratch;
    const auto d = vellix::decoded_stream(doc, *e, scratch);
    if (!d) return "<none>";
    return std::string(reinterpret_cast<const char*>(d->data()), d->size());
}

std::string qpdf_check(const std::string& path) {
    int status = 0;
    const std::string text =
        vtest::run_command("timeout 120 qpdf --check " + quote(path) + " 2>&1", &status);
    if (status == 0 && text.find("WARNING") == std::string::npos) return {};
    return text.substr(0, 400);
}

// What qpdf's listing of the file's objects shows wrong: a reference to a
// number that has no object, or a null object that nothing names (a number
// left over, which the file should list as free). Empty when neither.
std::string qpdf_unnamed_objects(const std::string& path) {
    int status = 0;
    const std::string json = vtest::run_command(
        "timeout 120 qpdf --json=2 --json-key=qpdf " + quote(path) + " 2>/dev/null", &status);
    if (status != 0 || json.find("\"obj:") == std::string::npos) return "qpdf lists no objects";
    std::set<std::int64_t> listed, nulls, named;
    const auto digits = [&](std::size_t& at) {
        const std::size_t from = at;
        while (at < json.size() && json[at] >= '0' && json[at] <= '9') ++at;
        return at > from && at - from < 12 ? std::stoll(json.substr(from, at - from)) : -1;
    };
    for (std::size_t q = json.find('"'); q != std::string::npos; q = json.find('"', q + 1)) {
        const bool key = json.compare(q + 1, 4, "obj:") == 0;
        std::size_t at = q + (key ? 5 : 1);
        const std::int64_t num = digits(at);
        if (num < 0 || json.compare(at, 1, " ") != 0) continue;
        ++at;
        if (digits(at) < 0 || json.compare(at, 3, " R\"") != 0) continue;
        if (!key) {
            named.insert(num);
            continue;
        }
        listed.insert(num);
        at = json.find_first_not_of(" \n", json.find('{', at) + 1);
        if (json.compare(at, 14, "\"value\": null\n") == 0) nulls.insert(num);
    }
    std::string problem;
    for (const std::int64_t n : named)
        if (!listed.count(n)) problem += " named but missing: " + std::to_string(n);
    for (const std::int64_t n : nulls)
        if (!named.count(n)) problem += " null and unnamed: " + std::to_string(n);
    return problem.substr(0, 300);
}

// One page, drawing with a single Flate stream, or with an array of two.
std::string page_pdf(const std::string& contents, const std::vector<Obj>& more) {
    return vtest::one_page_pdf("/MediaBox [0 0 200 100] /Contents " + contents, more);
}

TEST(CompactOutput, OneStoredStreamKeepsItsBytesAndFilter) {
    const std::string ops = "0 0 1 rg 10 10 80 40 re f";
    const std::string packed = zlib_compress(ops, 9);
    const std::string pdf = page_pdf("4 0 R", {{4, stream("/Filter /FlateDecode", packed)}});
    vellix::PdfDoc doc;
    ASSERT_TRUE(load(pdf, doc));
    const std::string out = build(doc, true);
    ASSERT_FALSE(out.empty()) << vellix::error_text();
    EXPECT_EQ(out.rfind("%PDF-1.5\n", 0), 0u);
    // The producer's own compressed bytes, not ours at another level.
    EXPECT_NE(out.find(packed), std::string::npos);
    vellix::PdfDoc back;
    ASSERT_TRUE(load(out, back));
    EXPECT_EQ(decoded(back, 4), ops);  // the form
    EXPECT_EQ(decoded(doc, 4), ops);
}

TEST(CompactOutput, ContentArrayIsJoinedAndCompressed) {
    const std::string a = "0 0 1 rg 10 10 80 40 re", b = "f";
    const std::string pdf =
        page_pdf("[4 0 R 5 0 R]",
                 {{4, stream("/Filter /FlateDecode", zlib_compress(a))}, {5, stream("", b)}});
    vellix::PdfDoc doc;
    ASSERT_TRUE(load(pdf, doc));
    const std::string out = build(doc, true);
    ASSERT_FALSE(out.empty()) << vellix::error_text();
    vellix::PdfDoc back;
    ASSERT_TRUE(load(out, back));
    const vellix::ObjEntry* form = back.find(4);
    ASSERT_NE(form, nullptr);
    const std::string dict(reinterpret_cast<const char*>(back.data.data()) + form->dict_off,
                           static_cast<std::size_t>(form->stream_kw_off - form->dict_off));
    EXPECT_NE(dict.find("/Filter /FlateDecode"), std::string::npos) << dict;
    EXPECT_EQ(decoded(back, 4), a + "\n" + b);
    // The classic output stores the same joined text decoded.
    const std::string classic = build(doc, false);
    EXPECT_NE(classic.find(a + "\n" + b), std::string::npos);
}

// Copied values of a damaged file (a hex string that never closes, one that
// holds a dictionary's text) are written as classic output writes them.
TEST(CompactOutput, DamagedCopiedValuesFitAsInClassicOutput) {
    const std::string pdf = vtest::one_page_pdf(
        "/MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /ColorSpace 5 0 R "
        "/ExtGState 6 0 R >>",
        {{4, stream("", "0 0 1 rg 10 10 80 40 re f")}, {5, "<[/DeviceGray ]"}, {6, "< /R1 1 R >"}});
    vellix::PdfDoc doc;
    ASSERT_TRUE(load(pdf, doc));
    ASSERT_FALSE(build(doc, false).empty()) << vellix::error_text();
    const std::string out = build(doc, true);
    ASSERT_FALSE(out.empty()) << vellix::error_text();
    EXPECT_EQ(vfuzz::compact_output_problem(out), "");
    vellix::PdfDoc back;
    ASSERT_TRUE(load(out, back));
    EXPECT_EQ(back.pages.size(), 1u);
}

// qpdf's listing of the cross-reference entries: number -> "offset N" or
// "stream S index I".
std::map<std::int64_t, std::string> qpdf_xref(const std::string& path) {
    const std::string text = vtest::run_command("timeout 60 qpdf --show-xref " + quote(path));
    std::map<std::int64_t, std::string> out;
    static const std::regex line(
        R"((\d+)/0: (?:uncompressed; offset = (\d+)|compressed; stream = (\d+), index = (\d+)))");
    std::istringstream in(text);
    std::string l;
    std::smatch m;
    while (std::getline(in, l)) {
        if (!std::regex_search(l, m, line)) continue;
        out[std::stoll(m[1])] =
            m[2].matched ? "offset " + m[2].str() : "stream " + m[3].str() + " index " + m[4].str();
    }
    return out;
}

// Many pages showing one stream: the page objects outnumber one object
// stream, a form is written once for the pages of each box, and the numbers
// of the forms and drawings other pages share are free entries.
TEST(CompactOutput, CrossReferenceStreamReadsBackWithQpdf) {
    int tools = 0;
    vtest::run_command("command -v qpdf", &tools);
    if (tools != 0) GTEST_SKIP() << "qpdf missing";
    constexpr int kPages = 180;
    std::vector<Obj> objs = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    std::string kids;
    for (int i = 0; i < kPages; ++i) {
        kids += std::to_string(10 + i) + " 0 R ";
        objs.push_back({10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 " +
                                    std::to_string(200 + i % 2) + "] /Contents 3 0 R >>"});
    }
    objs.push_back(
        {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>"});
    objs.push_back({3, stream("/Filter /FlateDecode", zlib_compress("0 0 m 100 100 l S"))});
    vellix::PdfDoc doc;
    ASSERT_TRUE(load(vtest::make_pdf(objs), doc));
    const std::string out = build(doc, true);
    ASSERT_FALSE(out.empty()) << vellix::error_text();
    vtest::TempDir tmp;
    const std::string path = tmp.file("out.pdf", out);
    EXPECT_EQ(qpdf_check(path), "");
    EXPECT_EQ(qpdf_unnamed_objects(path), "");
    EXPECT_EQ(vfuzz::compact_output_problem(out), "");

    const auto xref = qpdf_xref(path);
    vellix::PdfDoc back;
    ASSERT_TRUE(load(out, back));
    ASSERT_EQ(back.pages.size(), static_cast<std::size_t>(kPages));
    std::set<std::string> streams;
    std::int64_t max_index = 0, forms = 0, unused = 0;
    // Every number the file uses is listed, each where our loader finds it;
    // the others are free, neither listed nor found.
    constexpr std::int64_t kObjects = 3 * kPages + 3;  // catalog, tree, three per page
    for (std::int64_t n = 1; n < kObjects; ++n) {
        const vellix::ObjEntry* e = back.find(n);
        const auto it = xref.find(n);
        if (e == nullptr) {
            EXPECT_EQ(xref.count(n), 0u) << n;
            ++unused;
            continue;
        }
        ASSERT_NE(it, xref.end()) << n;
        if (e->in_objstm) {
            EXPECT_EQ(it->second.rfind("stream ", 0), 0u) << n << ": " << it->second;
            const std::string s = it->second.substr(7, it->second.find(' ', 7) - 7);
            streams.insert(s);
            max_index = std::max<std::int64_t>(
                max_index, std::stoll(it->second.substr(it->second.rfind(' '))));
        } else {
            EXPECT_EQ(it->second, "offset " + std::to_string(e->hdr_off)) << n;
        }
        if (e->is_stream && decoded(back, n) == "0 0 m 100 100 l S") ++forms;
    }
    // The object streams and the cross-reference stream follow, in the file.
    for (auto it = xref.lower_bound(kObjects); it != xref.end(); ++it) {
        ASSERT_EQ(it->second.rfind("offset ", 0), 0u) << it->first;
        const std::string head = std::to_string(it->first) + " 0 obj\n";
        EXPECT_EQ(out.compare(std::stoull(it->second.substr(7)), head.size(), head), 0);
    }
    EXPECT_EQ(xref.size(), static_cast<std::size_t>(kObjects - 1 - unused) + streams.size() + 1);
    EXPECT_GE(streams.size(), 2u);  // more members than one stream takes
    EXPECT_GE(max_index, 100);      // an index past the first hundred
    EXPECT_EQ(forms, 2);            // one form for each of the two page boxes
    // Two forms and two drawings serve all pages.
    EXPECT_EQ(unused, 2 * (kPages - 2));
}

// Every corpus file fitted in both modes: the compact file is sound by qpdf,
// has its pages by pdfinfo and by our loader, draws what the classic file
// draws, and is about the input's size.
struct FileCheck {
    std::string file;
    std::uint64_t in = 0, classic = 0, compact = 0;
    std::vector<std::string> problems;
};

int pdfinfo_pages(const std::string& path) {
    const std::string text =
        vtest::run_command("timeout 60 pdfinfo " + quote(path) + " 2>/dev/null");
    static const std::regex pages(R"(\nPages:\s+(\d+))");
    std::smatch m;
    const std::string t = "\n" + text;
    return std::regex_search(t, m, pages) ? std::stoi(m[1]) : -1;
}

std::vector<vtest::Image> render(const std::string& pdf, int pages, const fs::path& dir,
                                 const std::string& prefix) {
    int status = 0;
    vtest::run_command("timeout 60 pdftoppm -r 40 -l " + std::to_string(pages) + " " + quote(pdf) +
                           " " + quote((dir / prefix).string()) + " 2>/dev/null",
                       &status);
    std::vector<vtest::Image> images;
    if (status != 0) return images;
    for (const auto& f : vtest::rendered_files(dir, prefix))
        if (auto img = vtest::read_pnm(f)) images.push_back(std::move(*img));
    return images;
}

FileCheck check_file(const vtest::CorpusRow& row) {
    FileCheck r;
    r.file = row.file;
    vellix::PdfDoc doc;
    if (!vellix::doc_load(row.path().string().c_str(), doc)) return r;
    const std::string classic = build(doc, false), compact = build(doc, true);
    r.in = doc.data.size();
    r.classic = classic.size();
    r.compact = compact.size();
    if (classic.empty() || compact.empty()) {
        if (classic.empty() != compact.empty()) r.problems.push_back("one mode failed");
        return r;
    }
    if (const std::string p = vfuzz::compact_output_problem(compact); !p.empty())
        r.problems.push_back(p);
    vtest::TempDir tmp;
    const std::string cpath = tmp.file("compact.pdf", compact);
    const std::string ppath = tmp.file("classic.pdf", classic);
    if (const std::string q = qpdf_check(cpath); !q.empty()) r.problems.push_back("qpdf: " + q);
    if (const std::string u = qpdf_unnamed_objects(cpath); !u.empty())
        r.problems.push_back("qpdf:" + u);
    const int pages = static_cast<int>(doc.pages.size());
    if (const int n = pdfinfo_pages(cpath); n != pages)
        r.problems.push_back("pdfinfo reads " + std::to_string(n) + " pages");
    // Our loader reads the same pages, of the same boxes, as from the classic file.
    vellix::PdfDoc back, plain;
    if (!load(compact, back) || !load(classic, plain) || back.pages.size() != plain.pages.size()) {
        r.problems.push_back("our loader does not read the pages back");
    } else {
        for (std::size_t i = 0; i < back.pages.size(); ++i)
            if (back.pages[i].width != plain.pages[i].width ||
                back.pages[i].height != plain.pages[i].height) {
                r.problems.push_back("page " + std::to_string(i + 1) + " changed its size");
                break;
            }
    }
    const int shown = std::min(pages, 3);
    const auto want = render(ppath, shown, tmp.path(), "classic");
    const auto got = render(cpath, shown, tmp.path(), "compact");
    if (got.size() != want.size())
        r.problems.push_back("rendered " + std::to_string(got.size()) + " pages, classic " +
                             std::to_string(want.size()));
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        const vtest::ImageDiff d = vtest::compare_images(want[i], got[i], 64);
        if (!d.comparable || d.frac_over > 0.001 || d.mean_abs > 1.0)
            r.problems.push_back("page " + std::to_string(i + 1) + ": " +
                                 std::to_string(d.frac_over * 100) + "% pixels off");
    }
    // The file the call writes, stream data sent from where it lies, is
    // the image built in memory.
    vellix::ScaleOptions compact_only;
    compact_only.compact = true;
    const std::string written = tmp.join("written.pdf");
    if (!vellix::scale_doc(doc, written.c_str(), kA4, compact_only) ||
        vtest::read_file(written) != compact)
        r.problems.push_back("the written file is not the built image");
    // With the document's parts and live annotations kept too, as the command
    // writes it: still sound, every page there.
    const std::string kept = build(doc, true, true);
    vellix::PdfDoc kept_back;
    if (kept.empty()) {
        r.problems.push_back(std::string("keeping everything failed: ") + vellix::error_text());
    } else if (const std::string q = qpdf_check(tmp.file("kept.pdf", kept)); !q.empty()) {
        r.problems.push_back("qpdf, everything kept: " + q);
    } else if (const std::string u = qpdf_unnamed_objects(tmp.join("kept.pdf")); !u.empty()) {
        r.problems.push_back("qpdf, everything kept:" + u);
    } else if (!load(kept, kept_back) || kept_back.pages.size() != doc.pages.size()) {
        r.problems.push_back("our loader does not read the pages back, everything kept");
    }
    // The size promise: never more than half again the input.
    if (2 * r.compact > 3 * r.in)
        r.problems.push_back(std::to_string(r.compact) + " bytes from " + std::to_string(r.in));
    return r;
}

// Pages that show one stored stream with other boxes or turns: its bytes
// are written once for the pages whose box lies within the first form's,
// and every page draws what the classic output draws.
TEST(CompactOutput, StoredStreamIsWrittenOnceAcrossBoxesAndTurns) {
    int tools = 0;
    vtest::run_command("command -v pdftoppm && command -v pdfinfo && command -v qpdf", &tools);
    if (tools != 0) GTEST_SKIP() << "pdftoppm, pdfinfo or qpdf missing";
    const std::string ops =
        "0 0 1 rg 10 10 120 200 re f 1 0 0 rg 150 220 130 160 re f 0 g 4 w 0 0 m 300 400 l S";
    const std::string page = "<< /Type /Page /Parent 2 0 R /Contents 3 0 R /MediaBox ";
    const std::string pdf = vtest::make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] /Count 5 >>"},
        {3, stream("/Filter /FlateDecode", zlib_compress(ops))},
        {10, page + "[0 0 300 400] >>"},
        {11, page + "[0 0 300 400] /Rotate 90 >>"},
        {12, page + "[0 0 300 400] /CropBox [20 30 200 300] >>"},
        {13, page + "[0 0 300 400] /CropBox [20 30 200 300] /Rotate 270 >>"},
        {14, page + "[0 0 500 500] >>"},  // larger than the first form's box
    });
    vellix::PdfDoc doc;
    ASSERT_TRUE(load(pdf, doc));
    const std::string kept = build(doc, true, true), classic = build(doc, false);
    ASSERT_FALSE(kept.empty()) << vellix::error_text();
    vellix::PdfDoc back;
    ASSERT_TRUE(load(kept, back));
    int copies = 0;
    for (std::int64_t n = 1; n < 40; ++n) copies += decoded(back, n) == ops ? 1 : 0;
    EXPECT_EQ(copies, 2);

    vtest::TempDir tmp;
    const std::string kpath = tmp.file("kept.pdf", kept);
    const std::string cpath = tmp.file("classic.pdf", classic);
    EXPECT_EQ(qpdf_check(kpath), "");
    EXPECT_EQ(pdfinfo_pages(kpath), 5);
    const auto want = render(cpath, 5, tmp.path(), "classic");
    const auto got = render(kpath, 5, tmp.path(), "kept");
    ASSERT_EQ(want.size(), 5u);
    ASSERT_EQ(got.size(), 5u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        const vtest::ImageDiff d = vtest::compare_images(want[i], got[i], 64);
        EXPECT_TRUE(d.comparable) << "page " << i + 1;
        EXPECT_LE(d.frac_over, 0.001) << "page " << i + 1;
    }
}

TEST(CompactOutput, EveryCorpusFileChecksOut) {
    VTEST_REQUIRE_CORPUS();
    int tools = 0;
    vtest::run_command("command -v pdftoppm && command -v pdfinfo && command -v qpdf", &tools);
    if (tools != 0) GTEST_SKIP() << "pdftoppm, pdfinfo or qpdf missing";
    std::vector<vtest::CorpusRow> rows;
    for (const auto& row : vtest::corpus_manifest())
        if (row.set == "dev" && row.get("encrypted") != "yes") rows.push_back(row);
    std::vector<FileCheck> results(rows.size());
    std::atomic<std::size_t> next{0};
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < rows.size(); i = next++)
                results[i] = check_file(rows[i]);
        });
    for (auto& t : pool) t.join();

    std::uint64_t in = 0, classic = 0, compact = 0;
    int built = 0;
    for (const FileCheck& r : results) {
        for (const auto& p : r.problems) ADD_FAILURE() << r.file << ": " << p;
        if (r.compact == 0) continue;
        ++built;
        in += r.in;
        classic += r.classic;
        compact += r.compact;
    }
    EXPECT_GT(built, 50);
    std::cout << built << " files: input " << in << " bytes, classic " << classic << ", compact "
              << compact << "\n";
    // Within a tenth of the input over the whole set.
    EXPECT_LE(compact * 10, in * 11);
}

}  // namespace
