// File intake and the two refusals: each message, and that a failed load
// leaves the document owning nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "load/doc.h"
#include "load/intake.h"
#include "load_support.h"
#include "support/fixture.h"

namespace {

using vellix::PdfDoc;

bool owns_nothing(const PdfDoc& d) {
    return d.data.empty() && d.objs.empty() && d.pages.empty() && d.arena.blocks.empty() &&
           d.by_num.empty();
}

TEST(Intake, FailureMessages) {
    vtest::TempDir dir;
    const std::string missing = dir.join("missing.pdf");
    const std::string empty = dir.file("empty.pdf", "");
    const std::string text = dir.file("notes.txt", "just some text, nothing else\n");
    const std::string fifo = dir.join("pipe.pdf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string enc = dir.file(
        "enc.pdf", vtest::one_page_pdf("/MediaBox [0 0 10 10]") + "trailer << /Encrypt 9 0 R >>");
    // /Encrypt named, but no object header anywhere: the first test wins.
    const std::string enc_empty =
        dir.file("enc-empty.pdf", "xref\n0 1\ntrailer << /Encrypt 3 0 R >>\nstartxref\n0\n%%EOF");
    struct Case {
        const char* name;
        const char* path;
        std::string message;
    } cases[] = {
        {"null path", nullptr, "NULL path argument"},
        {"missing", missing.c_str(), "cannot open " + missing},
        {"directory", dir.path().c_str(), "cannot open " + dir.path().string()},
        // A FIFO with no writer would block a plain open.
        {"fifo", fifo.c_str(), "cannot open " + fifo},
        {"empty", empty.c_str(), "empty input file: " + empty},
        {"text", text.c_str(), "no PDF objects found \u2014 not a PDF: " + text},
        {"encrypted", enc.c_str(), "encrypted PDFs are not supported: " + enc},
        {"encrypted, no objects", enc_empty.c_str(),
         "no PDF objects found \u2014 not a PDF: " + enc_empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDoc doc;
        EXPECT_FALSE(vellix::doc_load(c.path, doc));
        EXPECT_EQ(std::string(vellix::error_text()), c.message);
        EXPECT_TRUE(owns_nothing(doc));
    }
}

// pdf (one page of 200 x 100) loaded from a file and from memory: the same
// image and the same page.
void load_both_ways(vtest::TempDir& dir, const std::string& pdf, PdfDoc& from_file,
                    ltest::Loaded& from_image) {
    const std::string path = dir.file("in.pdf", pdf);
    ASSERT_TRUE(vellix::doc_load(path.c_str(), from_file)) << vellix::error_text();
    from_image = ltest::load(pdf);
    ASSERT_TRUE(from_image.ok) << from_image.error;
    EXPECT_EQ(from_file.data, from_image.doc.data);
    ASSERT_EQ(from_file.pages.size(), 1u);
    EXPECT_EQ(from_file.pages[0].width, 200);
    EXPECT_EQ(from_file.pages[0].height, 100);
}

TEST(Intake, LoadsFileAndImageAlike) {
    vtest::TempDir dir;
    PdfDoc from_file;
    ltest::Loaded from_image;
    ASSERT_NO_FATAL_FAILURE(
        load_both_ways(dir, vtest::one_page_pdf("/MediaBox [0 0 200 100]"), from_file, from_image));
    EXPECT_EQ(from_file.catalog_num, 1);
    EXPECT_EQ(from_file.root_num, 1);

    // A failed load into a loaded document leaves it owning nothing.
    EXPECT_FALSE(vellix::doc_load_image({}, "empty", from_file));
    EXPECT_TRUE(owns_nothing(from_file));
}

// A large file (past the size from which files were once mapped) loads as
// its image does.
TEST(Intake, LargeFileLoadsAsItsImage) {
    std::string pdf = vtest::one_page_pdf("/MediaBox [0 0 200 100]");
    const std::size_t at = pdf.find("xref");
    // A comment line of blanks before the table moves startxref: the loader
    // finds the objects by scanning, and the comment pushes the file past
    // 16 MiB.
    pdf.insert(at, "%" + std::string(std::size_t{16} << 20, ' ') + "\n");
    vtest::TempDir dir;
    PdfDoc from_file;
    ltest::Loaded from_image;
    ASSERT_NO_FATAL_FAILURE(load_both_ways(dir, pdf, from_file, from_image));
    PdfDoc moved = std::move(from_file);  // the image moves with the document
    EXPECT_EQ(moved.data, from_image.doc.data);
    EXPECT_TRUE(from_file.data.empty());
}

// Another process cuts the file short while it is loaded: the load either
// read it whole first or fails with a message; it never faults, as a
// mapping of the file would once its pages are gone.
TEST(Intake, FileCutShortWhileLoadedFailsCleanly) {
    std::string pdf = vtest::one_page_pdf("/MediaBox [0 0 200 100]");
    pdf.insert(pdf.find("xref"), "%" + std::string(std::size_t{48} << 20, ' ') + "\n");
    vtest::TempDir dir;
    const std::string path = dir.join("shrinking.pdf");
    for (const int delay_us : {0, 200, 1000, 5000, 20000}) {
        SCOPED_TRACE(delay_us);
        vtest::write_file(path, pdf);
        std::thread cutter([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            std::error_code ec;
            std::filesystem::resize_file(path, 100, ec);
        });
        PdfDoc doc;
        const bool loaded = vellix::doc_load(path.c_str(), doc);
        cutter.join();
        if (loaded) {
            EXPECT_EQ(doc.data.size(), pdf.size());
            // Read whole into memory: the image outlives the file's bytes.
            EXPECT_EQ(doc.data.data()[doc.data.size() - 2], 'F');
        } else {
            EXPECT_FALSE(std::string(vellix::error_text()).empty());
        }
    }
}

TEST(Intake, FileLargerThanMemory) {
    // A sparse file claims 8 TiB: refused before any allocation or read.
    vtest::TempDir dir;
    const std::string path = dir.file("huge.pdf", "");
    std::error_code ec;
    std::filesystem::resize_file(path, std::uint64_t{8} << 40, ec);
    if (ec) GTEST_SKIP() << "no sparse files here: " << ec.message();
    PdfDoc doc;
    EXPECT_FALSE(vellix::doc_load(path.c_str(), doc));
    EXPECT_EQ(std::string(vellix::error_text()), "read error on " + path);
    EXPECT_TRUE(owns_nothing(doc));
}

TEST(Intake, EmptyImage) {
    PdfDoc doc;
    EXPECT_FALSE(vellix::doc_load_image({}, "mem", doc));
    EXPECT_STREQ(vellix::error_text(), "empty input file: mem");
}

}  // namespace
