// The cross-reference chain: valid files whose text holds what only looks
// like objects are read as every reader reads them, incremental updates
// (classic or in object streams) take the newest version, and a chain that
// does not check out leaves the file to the scan, which says it rebuilt the
// table.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "load/xref_chain.h"
#include "load_support.h"
#include "support/fixture.h"

namespace {

// A file written section by section: objects with their offsets noted, then
// a classic table or a cross-reference stream over the objects added since
// the last section.
class FileBuilder {
  public:
    FileBuilder() : text_("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n") {}

    void add(int num, const std::string& body) {
        fresh_[num] = static_cast<long>(text_.size());
        text_ += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    void raw(const std::string& s) { text_ += s; }
    // The catalog (1), the page tree (2) and its one page (3).
    void add_one_page();
    long size() const { return static_cast<long>(text_.size()); }

    // A classic table of the fresh objects (one subsection per run of
    // numbers), its trailer and startxref; returns the table's offset.
    long table(const std::string& trailer) {
        const long at = size();
        std::string t = "xref\n";
        if (!fresh_.count(0)) t += "0 1\n0000000000 65535 f \n";
        for (auto it = fresh_.begin(); it != fresh_.end();) {
            auto end = it;
            int n = it->first;
            while (end != fresh_.end() && end->first == n) {
                ++end;
                ++n;
            }
            t += std::to_string(it->first) + " " + std::to_string(n - it->first) + "\n";
            for (; it != end; ++it) {
                char line[32];
                std::snprintf(line, sizeof line, "%010ld 00000 n \n", it->second);
                t += line;
            }
        }
        text_ +=
            t + "trailer\n<< " + trailer + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        fresh_.clear();
        return at;
    }

    // A cross-reference stream numbered num (stored, /W [1 4 2]) over the
    // fresh objects and the members given (number -> stream, index);
    // returns its offset.
    long xref_stream(int num, const std::map<int, std::pair<int, int>>& members,
                     const std::string& dict) {
        const long at = size();
        fresh_[num] = at;
        std::map<int, std::string> rows;
        const auto row = [](int type, long f2, int f3) {
            std::string r(1, static_cast<char>(type));
            for (int s = 24; s >= 0; s -= 8) r += static_cast<char>((f2 >> s) & 0xFF);
            r += static_cast<char>((f3 >> 8) & 0xFF);
            r += static_cast<char>(f3 & 0xFF);
            return r;
        };
        for (const auto& [n, off] : fresh_) rows[n] = row(1, off, 0);
        for (const auto& [n, m] : members) rows[n] = row(2, m.first, m.second);
        std::string index, data;
        for (const auto& [n, r] : rows) {
            index += std::to_string(n) + " 1 ";
            data += r;
        }
        text_ += std::to_string(num) + " 0 obj\n<< /Type /XRef /W [1 4 2] /Index [" + index +
                 "] /Size " + std::to_string(rows.rbegin()->first + 1) + " " + dict + " /Length " +
                 std::to_string(data.size()) + " >>\nstream\n" + data +
                 "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        fresh_.clear();
        return at;
    }

    const std::string& text() const { return text_; }

  private:
    std::string text_;
    std::map<int, long> fresh_;
};

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>";

void FileBuilder::add_one_page() {
    add(1, kCatalog);
    add(2, kPages);
    add(3, kPage);
}

// An uncompressed object stream holding the objects given, in order.
std::string object_stream(const std::vector<std::pair<int, std::string>>& objs) {
    std::string head, body;
    for (const auto& [n, text] : objs) {
        head += std::to_string(n) + " " + std::to_string(body.size()) + " ";
        body += text + "\n";
    }
    return "<< /Type /ObjStm /N " + std::to_string(objs.size()) + " /First " +
           std::to_string(head.size()) + " /Length " + std::to_string(head.size() + body.size()) +
           " >>\nstream\n" + head + body + "\nendstream";
}

bool rebuilt(const vellix::PdfDoc& doc) {
    for (const auto& r : doc.repairs)
        if (r == "rebuilt the cross-reference table") return true;
    return false;
}

// What pdfinfo reads of a file: its page count, first page size, title;
// empty when pdfinfo is absent.
std::string pdfinfo_facts(const std::string& pdf) {
    if (vtest::run_command("command -v pdfinfo").empty()) return "";
    vtest::TempDir dir;
    const std::string path = dir.file("in.pdf", pdf);
    return vtest::run_command("pdfinfo '" + path +
                              "' 2>/dev/null | sed -n 's/^\\(Pages\\|Page size\\|Title\\): *//p'");
}

std::string facts_of(const vellix::PdfDoc& doc, const std::string& title) {
    char size[64];
    std::snprintf(size, sizeof size, "%g x %g pts", doc.pages.at(0).width, doc.pages.at(0).height);
    return (title.empty() ? "" : title + "\n") + std::to_string(doc.pages.size()) + "\n" + size;
}

// The literal string value of /Title in object num's text, or "".
std::string title_of(const vellix::PdfDoc& doc, std::int64_t num) {
    const vellix::ObjEntry* e = doc.find(num);
    if (!e) return "";
    std::string text =
        e->in_objstm ? std::string(reinterpret_cast<const char*>(e->text),
                                   static_cast<std::size_t>(e->text_len))
                     : std::string(doc.data.begin() + e->hdr_off, doc.data.begin() + e->endobj_off);
    const auto t = text.find("/Title (");
    if (t == std::string::npos) return "";
    return text.substr(t + 8, text.find(')', t) - t - 8);
}

struct ChainCase {
    const char* name;
    std::string file;
    bool chain_used;
    // The /Info title (when the chain gives one), the page count and the
    // first page's size, as facts_of gives them and pdfinfo reads them.
    std::string facts;
    int absent = 0;  // a number the current sections free, or 0
};

const std::string kOnePage = "1\n200 x 300 pts";

// Valid files whose text holds headers that are no objects of theirs.
void quoted_and_attached(std::vector<ChainCase>& cases) {
    // A note quoting a catalog and a page tree of its own, with the endobj
    // that ends the note's string.
    FileBuilder quoted_catalog;
    quoted_catalog.add(1, kCatalog);
    quoted_catalog.add(2, kPages);
    quoted_catalog.add(3,
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Annots [4 0 R] >>");
    quoted_catalog.add(4,
                       "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (1 0 obj << "
                       "/Type /Catalog /Pages 9 0 R >> endobj 9 0 obj << /Type /Pages /Kids [10 "
                       "0 R] /Count 1 >> endobj 10 0 obj << /Type /Page /Parent 9 0 R /MediaBox "
                       "[0 0 100 100] >> endobj) >>");
    quoted_catalog.table("/Size 5 /Root 1 0 R");
    cases.push_back({"a note quoting a catalog", quoted_catalog.text(), true, kOnePage});

    // A note quoting a page tree whose kid does not exist.
    FileBuilder quoted_tree;
    quoted_tree.add(1, kCatalog);
    quoted_tree.add(2, kPages);
    quoted_tree.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Annots [4 0 R] >>");
    quoted_tree.add(4,
                    "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (2 0 obj << /Type "
                    "/Pages /Kids [99 0 R] /Count 1 >> endobj) >>");
    quoted_tree.table("/Size 5 /Root 1 0 R");
    cases.push_back({"a note quoting a page tree", quoted_tree.text(), true, kOnePage});

    // An attached PDF stored as it is, its /Length an object whose number
    // the attached file uses too (and uses first).
    FileBuilder inner;
    // Its page tree after its content stream: what ends the attachment's
    // data too early leaves them outside it.
    inner.add(4, vtest::stream("", "0 0 m 10 10 l S"));
    inner.add(1, kCatalog);
    inner.add(2, kPages);
    inner.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>");
    inner.add(5, "77");
    inner.table("/Size 6 /Root 1 0 R");
    FileBuilder attached;
    attached.add(1,
                 "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a.pdf) "
                 "6 0 R] >> >> >>");
    attached.add(2, kPages);
    attached.add(3, kPage);
    attached.add(
        4, "<< /Type /EmbeddedFile /Length 5 0 R >>\nstream\n" + inner.text() + "\nendstream");
    attached.add(6, "<< /Type /Filespec /F (a.pdf) /EF << /F 4 0 R >> >>");
    attached.add(5, std::to_string(inner.text().size()));
    attached.table("/Size 7 /Root 1 0 R");
    cases.push_back({"an attached PDF", attached.text(), true, kOnePage});
}

// Updates: the newest section decides each number and the trailer facts.
void updates(std::vector<ChainCase>& cases) {
    {
        // New versions in an object stream, over an original with a classic
        // table: the update's page size and title.
        FileBuilder f;
        f.add_one_page();
        f.add(4, "<< /Title (Old) >>");
        const long first = f.table("/Size 5 /Root 1 0 R /Info 4 0 R");
        f.add(5, object_stream({{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] >>"},
                                {4, "<< /Title (New) >>"}}));
        f.xref_stream(6, {{3, {5, 0}}, {4, {5, 1}}},
                      "/Root 1 0 R /Info 4 0 R /Prev " + std::to_string(first));
        cases.push_back({"an object-stream update over a classic table", f.text(), true,
                         "New\n1\n400 x 500 pts"});
    }
    {
        // A classic update over a classic table: a free entry hides the
        // older version, the current trailer's /Root decides.
        FileBuilder f;
        f.add_one_page();
        f.add(4, "<< /Type /Catalog /Pages 2 0 R /Marker 1 >>");
        const long first = f.table("/Size 5 /Root 4 0 R");
        f.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 60] >>");
        // Object 3's new version, and object 4 freed.
        char line[64];
        std::snprintf(line, sizeof line, "3 2\n%010ld 00000 n \n0000000000 00001 f \n",
                      static_cast<long>(f.text().rfind("3 0 obj")));
        const long second = f.size();
        f.raw("xref\n0 1\n0000000000 65535 f \n" + std::string(line) +
              "trailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(first) +
              " >>\nstartxref\n" + std::to_string(second) + "\n%%EOF\n");
        cases.push_back(
            {"a classic update freeing an object", f.text(), true, "1\n50 x 60 pts", 4});
    }
    {
        // The current trailer is the one startxref leads to, wherever it
        // stands: a section placed before an older one (as a linearized
        // file's first page's).
        FileBuilder f;
        f.add_one_page();
        f.add(4, "<< /Title (Current) >>");
        f.add(5, "<< /Title (Older) >>");
        f.add(6, "<< /Type /Catalog /Pages 2 0 R /Older true >>");
        std::string text = f.text();
        const auto entry = [&](int num) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n",
                          text.find(std::to_string(num) + " 0 obj"));
            return std::string(line);
        };
        std::string entries;
        for (int n = 1; n <= 6; ++n) entries += entry(n);
        const std::size_t newest = text.size();
        // The newest section, its /Prev written at a fixed width.
        std::string a = "xref\n0 7\n0000000000 65535 f \n" + entries +
                        "trailer\n<< /Size 7 /Root 1 0 R /Info 4 0 R /Prev 0000000000 >>\n";
        const std::string prev = std::to_string(newest + a.size());
        a.replace(a.find("0000000000 >>"), 10, std::string(10 - prev.size(), '0') + prev);
        const std::string b = "xref\n0 7\n0000000000 65535 f \n" + entries +
                              "trailer\n<< /Size 7 /Root 6 0 R /Info 5 0 R >>\n";
        text += a + b + "startxref\n" + std::to_string(newest) + "\n%%EOF\n";
        cases.push_back(
            {"the current trailer before an older one", text, true, "Current\n" + kOnePage});
    }
}

// Chains that check out and chains that do not: the scan reads the latter.
void checked_or_not(std::vector<ChainCase>& cases) {
    {
        const std::string pdf = vtest::one_page_pdf("/MediaBox [0 0 200 300]");
        cases.push_back({"sound table", pdf, true, kOnePage});
        // Junk before the header: every offset is off by its length.
        cases.push_back({"junk before the header", "JUNK-JUNK\n" + pdf, false, kOnePage});
        // An entry that points at the header of another number.
        std::string wrong = pdf;
        const auto t = wrong.find("xref\n");
        const auto e3 =
            wrong.find(" 00000 n", wrong.find(" 00000 n", wrong.find(" 00000 n", t) + 1) + 1);
        char off2[16];
        std::snprintf(off2, sizeof off2, "%010zu", pdf.find("2 0 obj"));
        wrong.replace(e3 - 10, 10, off2);
        cases.push_back({"entry at the wrong number", wrong, false, kOnePage});
    }
    {
        // A table written without knowing the object stream: it marks the
        // members' numbers never used, and the page tree lives there.
        const std::string pdf =
            vtest::make_pdf({{1, kCatalog},
                             {3, kPage},
                             {7, object_stream({{2, kPages}, {8, "<< /Type /Font >>"}})}});
        cases.push_back({"members the table does not know", pdf, false, kOnePage});
    }
    {
        // A /Prev that leads back to the same table.
        FileBuilder f;
        f.add_one_page();
        const long at = f.size();
        f.table("/Size 4 /Root 1 0 R /Prev " + std::to_string(at));
        cases.push_back({"prev loop", f.text(), true, kOnePage});
    }
    {
        // Only cross-reference streams, the page tree in an object stream.
        FileBuilder f;
        f.add(1, object_stream({{1, kCatalog}, {2, kPages}}));
        f.add(3, kPage);
        f.xref_stream(4, {{1, {1, 0}}, {2, {1, 1}}}, "/Root 1 0 R");
        // Object 1 is the object stream and a member of itself: no chain.
        cases.push_back({"member of itself", f.text(), false, kOnePage});
        FileBuilder g;
        g.add(5, object_stream({{1, kCatalog}, {2, kPages}}));
        g.add(3, kPage);
        const long x = g.xref_stream(4, {{1, {5, 0}}, {2, {5, 1}}}, "/Root 1 0 R");
        cases.push_back({"stream only", g.text(), true, kOnePage});
        // A hybrid file: the table leaves the members to its /XRefStm.
        std::string hybrid = g.text();
        const std::string tail = "startxref\n" + std::to_string(x) + "\n%%EOF\n";
        hybrid.resize(hybrid.size() - tail.size());
        char line[64];
        std::snprintf(line, sizeof line, "3 1\n%010zu 00000 n \n", hybrid.find("3 0 obj"));
        const std::size_t table = hybrid.size();
        hybrid += "xref\n0 1\n0000000000 65535 f \n" + std::string(line) +
                  "trailer\n<< /Size 6 /Root 1 0 R /XRefStm " + std::to_string(x) +
                  " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
        cases.push_back({"hybrid", hybrid, true, kOnePage});
    }
}

// The page count and first size of a load, without the title.
std::string pages_of(const vellix::PdfDoc& doc) {
    char size[64];
    std::snprintf(size, sizeof size, "%g x %g pts", doc.pages.at(0).width, doc.pages.at(0).height);
    return std::to_string(doc.pages_in_tree.value_or(doc.pages.size())) + "\n" + size;
}

// Every shape: read through the chain exactly when it checks out, as pdfinfo
// reads it; the load of the first page alone reads it the same way.
TEST(XrefChain, ShapesReadAsReadersReadThem) {
    std::vector<ChainCase> cases;
    quoted_and_attached(cases);
    updates(cases);
    checked_or_not(cases);
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto doc = ltest::image_doc(c.file);
            EXPECT_TRUE(vellix::read_xref_chain(doc).has_value() || !c.chain_used);
        }
        auto l = ltest::load(c.file);
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_EQ(rebuilt(l.doc), !c.chain_used);
        const std::string title = l.doc.info_num ? title_of(l.doc, *l.doc.info_num) : "";
        EXPECT_EQ(facts_of(l.doc, title), c.facts);
        if (c.chain_used) {
            EXPECT_EQ(l.doc.root_num, 1);
        }
        if (c.absent) {
            EXPECT_EQ(l.doc.find(c.absent), nullptr);
        }
        const std::string info = pdfinfo_facts(c.file);
        if (!info.empty()) {
            EXPECT_EQ(c.facts + "\n", info);
        }
        vellix::LoadOptions repairing;
        repairing.repair_page_tree = true;
        vellix::PdfDoc whole, one;
        ASSERT_TRUE(vellix::doc_load_image(ltest::bytes_of(c.file), "t.pdf", whole, repairing));
        repairing.one_page = 0;
        ASSERT_TRUE(vellix::doc_load_image(ltest::bytes_of(c.file), "t.pdf", one, repairing));
        EXPECT_EQ(one.pages_in_tree.has_value(), c.chain_used);
        EXPECT_EQ(pages_of(one), pages_of(whole));
        EXPECT_EQ(one.repairs, whole.repairs);
    }
}

TEST(XrefChain, PrevLoopIsBrokenAndReported) {
    FileBuilder f;
    f.add_one_page();
    const long at = f.size();
    f.table("/Size 4 /Root 1 0 R /Prev " + std::to_string(at));
    auto doc = ltest::image_doc(f.text());
    const auto chain = vellix::read_xref_chain(doc);
    ASSERT_TRUE(chain.has_value());
    EXPECT_TRUE(chain->looped);
    EXPECT_EQ(chain->sections, 1);
    auto l = ltest::load(f.text());
    ASSERT_TRUE(l.ok) << l.error;
    ASSERT_EQ(l.doc.repairs.size(), 1u);
    EXPECT_EQ(l.doc.repairs[0], "broke a loop in the chain of cross-reference sections");
}

// Real files: which are read through their chain, and the page count qpdf
// gives for them.
TEST(XrefChain, CorpusFilesReadersRepairAreRebuilt) {
    VTEST_REQUIRE_CORPUS();
    const struct {
        const char* file;
        bool chain_used;
    } files[] = {
        {"qpdf__hybrid-xref.pdf", true},        // the stream's entry for itself is wrong
        {"fmtcorpus__hello_world.pdf", false},  // startxref leads to no table
        {"qpdf__bad-xref-entry.pdf", false},    // an entry at the wrong place
        // An object stream listed inside another that does not exist, and a
        // stream whose endstream keyword is damaged: the chain stands.
        {"qpdf__xref-compressed-in-compressed.pdf", true},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        vellix::PdfDoc doc;
        const std::string path = (vtest::corpus_dir() / "dev" / f.file).string();
        ASSERT_TRUE(vellix::doc_load(path.c_str(), doc)) << vellix::error_text();
        EXPECT_EQ(rebuilt(doc), !f.chain_used);
        if (vtest::run_command("command -v qpdf").empty()) continue;
        const std::string n = vtest::run_command("qpdf --show-npages '" + path + "' 2>/dev/null");
        EXPECT_EQ(std::to_string(doc.pages.size()) + "\n", n);
    }
}

}  // namespace
