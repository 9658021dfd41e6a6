// Output assembly: the exact bytes of a small file, numbering and the
// cross-reference table, the failure messages, the output limit, and the
// atomic replacement of the output file.
#include "write/scale_doc.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/fixture.h"
#include "support/load_fixture.h"
#include "vellix.h"
#include "write/atomic_write.h"

namespace {

namespace fs = std::filesystem;
using vellix::ScaleMode;
using vellix::ScaleTarget;

// Percent mode accepts the zero width and height, whereas the Failures test expects a zero width
// in Fit mode to be refused. The last field is a factor, so 1.0 keeps pages at their own size.
const ScaleTarget kSame{ScaleMode::Percent, 0, 0, 1.0};
// Dimensions are in points, 72 to the inch: 210 mm / 25.4 * 72 = 595.28 and 297 mm / 25.4 * 72 =
// 841.89.
const ScaleTarget kA4{ScaleMode::Fit, 595.28, 841.89, 1.0};

// The file a one-page 612 x 792 document without contents or resources gives
// at 100 percent.
const std::string kOnePageOutput =
    "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
    "/Resources << /XObject << /F0 4 0 R >> >> >>\nendobj\n"
    "4 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Length 0 >> stream\n"
    "\nendstream\nendobj\n"
    "5 0 obj\n<< /Length 26 >>\nstream\nq 1 0 0 1 0 0 cm /F0 Do Q\nendstream\nendobj\n"
    "xref\n0 6\n0000000000 65535 f \n"
    "0000000015 00000 n \n0000000064 00000 n \n0000000121 00000 n \n"
    "0000000250 00000 n \n0000000349 00000 n \n"
    "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n424\n%%EOF\n";

vellix::PdfDoc load(const std::string& pdf) {
    vellix::PdfDoc doc;
    // EXPECT, not ASSERT: an ASSERT macro returns without a value, which does not compile in a
    // function that returns one. A failed load is recorded and the caller still receives doc.
    EXPECT_TRUE(vtest::load_fixture(pdf, doc));
    return doc;
}

std::string build(const std::string& pdf, const ScaleTarget& t) {
    const vellix::PdfDoc doc = load(pdf);
    vellix::ByteBuf out;
    EXPECT_TRUE(vellix::build_output(doc, t, out)) << vellix::error_text();
    // The bytes are copied into a string because out is destroyed on return.
    return std::string(out.view());
}

// Reads the decimal number that starts at the given position; leading zeros are harmless, so
// "0000000015" gives 15. from_chars leaves v alone when it finds no digits, so -1 stands for no
// number as well as for a position past the end.
std::int64_t number_at(const std::string& s, std::size_t at) {
    std::int64_t v = -1;
    if (at < s.size()) std::from_chars(s.data() + at, s.data() + s.size(), v);
    return v;
}

// The size the trailer names, after checking that startxref finds the table,
// that every entry is 20 bytes and points at its own object header, and that
// the file ends with the end-of-file marker.
std::int64_t checked_size(const std::string& pdf) {
    EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Searching backwards finds the last startxref in the file. The pattern is 11 characters long,
    // which is why its number is read at sx + 11.
    const auto sx = pdf.rfind("\nstartxref\n");
    if (sx == std::string::npos) {
        ADD_FAILURE() << "no startxref";
        return -1;
    }
    const auto xref = static_cast<std::size_t>(number_at(pdf, sx + 11));
    // Comparing the whole rest of the file, not just a prefix, shows that nothing follows the
    // end-of-file marker.
    EXPECT_EQ(pdf.substr(sx + 11), std::to_string(xref) + "\n%%EOF\n");
    EXPECT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
    const std::int64_t size = number_at(pdf, xref + 7);
    // The size has a varying number of digits, so the first entry is located by the end of that
    // line. In the one-page file the table is at 424 and its two heading lines take 9 bytes,
    // giving 433.
    const std::size_t first = pdf.find('\n', xref + 7) + 1;
    EXPECT_EQ(pdf.compare(first, 20, "0000000000 65535 f \n"), 0);
    for (std::int64_t n = 1; n < size; ++n) {
        // Fixed-width entries let the position be computed from the object number: with first at
        // 433, the entry of object 2 starts at 433 + 40 = 473.
        const std::size_t at = first + 20 * static_cast<std::size_t>(n);
        const std::string entry = pdf.substr(at, 20);
        EXPECT_EQ(entry.substr(10), " 00000 n \n") << "entry " << n;
        const auto off = static_cast<std::size_t>(number_at(entry, 0));
        // " 0 obj\n" is 7 characters, added to the digits of n, so object 12 compares 9 characters
        // at its offset.
        EXPECT_EQ(pdf.compare(off, std::to_string(n).size() + 7, std::to_string(n) + " 0 obj\n"), 0)
            << "entry " << n << " misses its object";
    }
    const std::size_t trailer = first + 20 * static_cast<std::size_t>(size);
    // The trailer must start right after the last entry and run up to startxref with nothing in
    // between. The catalog is expected as object 1 in every output.
    EXPECT_EQ(pdf.substr(trailer, sx + 1 - trailer),
              "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\n");
    return size;
}

// The parent is fixed as object 2, so a test using this helper must give its page tree root that
// number.
std::string page(const std::string& entries) {
    return "<< /Type /Page /Parent 2 0 R " + entries + " >>";
}

// The count is written as passed and not derived from kids, so callers must keep the two in step.
std::string pages(const std::string& kids, int count) {
    return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
}

TEST(ScaleDoc, OnePageFileByteForByte) {
    const std::string in = vtest::one_page_pdf("/MediaBox [0 0 612 792]");
    const std::string out = build(in, kSame);
    EXPECT_EQ(out.size(), 607u);
    EXPECT_EQ(out, kOnePageOutput);
    // Entry 0 plus five objects: catalog, page tree, page, form and page contents.
    EXPECT_EQ(checked_size(out), 6);
}

TEST(ScaleDoc, NumberingAndCrossReference) {
    struct Case {
        const char* name;
        std::string pdf;
        ScaleTarget target;
        // One more than the highest object number, since entry 0 is counted too.
        std::int64_t size;
        std::vector<std::string> texts;  // each must appear in the output
    };
    const std::string box = "/MediaBox [0 0 612 792]";
    // Each page takes three consecutive numbers after the catalog and page tree: page, form,
    // contents. Two pages fill 3 to 8, so the size is 9. The quarter turn maps (x, y) to (y, 100 -
    // x), which keeps a 100 x 200 box at non-negative coordinates as 200 x 100.
    const std::vector<Case> cases = {
        {"two pages",
         vtest::make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                          {2, pages("3 0 R 4 0 R", 2)},
                          {3, page(box)},
                          {4, page("/MediaBox [0 0 100 200] /Rotate 90")}}),
         kA4,
         9,
         {"/Kids [3 0 R 6 0 R] /Count 2 >>", "6 0 obj\n<< /Type /Page /Parent 2 0 R",
          "/Contents 8 0 R /Resources << /XObject << /F0 7 0 R >> >> >>",
          "7 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 100 200] /Matrix [0 -1 1 0 0 100]",
          "8 0 obj\n<< /Length "}},
        {"ten pages naming three objects",
         [&] {
             std::vector<vtest::Obj> objs = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
             std::string kids;
             for (int i = 0; i < 10; ++i) {
                 kids += (i ? " " : "") + std::to_string(10 + i) + " 0 R";
                 // Ten pages share three fonts, picked by i % 3. Pages use 3 to 32, so the fonts
                 // follow as 33 to 35 and the size is 36; a copy per page would give a larger
                 // size.
                 objs.push_back({10 + i, page(box + " /Resources << /Font << /F1 " +
                                              std::to_string(30 + i % 3) + " 0 R >> >>")});
             }
             // The page tree is added after the pages because kids is complete only now; each
             // object carries its own number, so list order does not set the numbering.
             objs.push_back({2, pages(kids, 10)});
             for (int j = 0; j < 3; ++j)
                 objs.push_back({30 + j, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
             return vtest::make_pdf(objs);
         }(),
         kSame,
         36,
         {"/Count 10 >>", "33 0 obj\n<< /Type /Font", "34 0 obj\n", "35 0 obj\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = build(c.pdf, c.target);
        EXPECT_EQ(checked_size(out), c.size);
        for (const std::string& t : c.texts) EXPECT_NE(out.find(t), std::string::npos) << t;
    }
}

TEST(ScaleDoc, Failures) {
    const std::string one = vtest::one_page_pdf("/MediaBox [0 0 612 792]");
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ScaleTarget target;
        std::uint64_t limit;
        bool drop_page_object;
        const char* message;
    };
    const Case cases[] = {
        {"bad target", {ScaleMode::Fit, 0, 842, 1}, UINT64_MAX, false, "invalid target dimensions"},
        {"page without an object", kA4, UINT64_MAX, true,
         "failed to build output (damaged page tree or content)"},
        {"NaN fit width fails every page",
         {ScaleMode::Fit, kNaN, 842, 1},
         UINT64_MAX,
         false,
         "failed to build output (damaged page tree or content)"},
        {"image past its limit", kA4, 400, false, "failed to build output"},
        {"no room for the first block", kA4, 0, false, "out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vellix::PdfDoc doc = load(one);
        if (c.drop_page_object) doc.pages[0].obj_num = 99;
        // A message left by an earlier call must not count as this call's.
        vellix::set_error(vellix::ErrorKind::internal, "earlier message");
        vellix::ByteBuf out;
        EXPECT_FALSE(vellix::build_output(doc, c.target, out, c.limit));
        EXPECT_STREQ(vellix::error_text(), c.message);
    }
    vellix::PdfDoc empty;
    vellix::ByteBuf out;
    EXPECT_FALSE(vellix::build_output(empty, {ScaleMode::Fit, -1, -1, 1}, out));
    EXPECT_STREQ(vellix::error_text(), "input has no pages");
}

// Content that inflates a thousandfold counts against the image's limit as
// it is decoded: a document of many such pages fails instead of exhausting
// the machine, and the same document builds under a limit that fits it.
TEST(ScaleDoc, InflatedContentCountsAgainstTheLimit) {
    // One MiB of spaces is valid padding in a content stream and compresses to very little, so the
    // input stays small while its decoded form is large.
    const std::string data = vtest::zlib_compress(std::string(1 << 20, ' ') + "0 0 m 1 1 l S\n", 9);
    std::vector<vtest::Obj> objs = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    std::string kids;
    for (int i = 0; i < 8; ++i) {
        kids += (i ? " " : "") + std::to_string(10 + i) + " 0 R";
        // All eight pages name the same content object, yet its decoded bytes count once for each
        // page.
        objs.push_back({10 + i, page("/Contents 100 0 R")});
    }
    objs.push_back({2, pages(kids, 8)});
    objs.push_back({100, vtest::stream("/Filter /FlateDecode", data)});
    const vellix::PdfDoc doc = load(vtest::make_pdf(objs));

    vellix::ByteBuf out;
    // Eight pages of 1 MiB each need over 8 MiB, so 4 MiB is too little and 64 MiB is ample. The
    // same buffer is passed again after the failure and must then hold a complete file.
    EXPECT_FALSE(vellix::build_output(doc, kA4, out, 4u << 20));
    EXPECT_STREQ(vellix::error_text(), "failed to build output");
    ASSERT_TRUE(vellix::build_output(doc, kA4, out, 64u << 20)) << vellix::error_text();
    EXPECT_GT(out.len(), 8u << 20);
    // Three objects for each of the eight pages, plus catalog, page tree and entry 0: 27.
    EXPECT_EQ(checked_size(std::string(out.view())), 3 * 8 + 3);
}

TEST(ScaleDoc, OutputLimitGrowsWithTheInput) {
    EXPECT_EQ(vellix::output_limit(0), vellix::kOutputLimitFloor);
    EXPECT_EQ(vellix::output_limit(1000), vellix::kOutputLimitFloor);
    // The 64-bit type is needed before the shift: 3 GiB is 3221225472, more than a 32-bit int
    // holds. The input is large enough for the multiple to exceed the floor.
    const std::int64_t big = std::int64_t{3} << 30;
    EXPECT_EQ(vellix::output_limit(big),
              static_cast<std::uint64_t>(big) * vellix::kOutputInputMultiple);
    // The product would not fit in 64 bits, so the limit must saturate; a wrapped value could be
    // far too small.
    EXPECT_EQ(vellix::output_limit(INT64_MAX), UINT64_MAX);
}

// The names in a directory, sorted.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    // Directory iteration has no defined order, so comparisons between listings depend on this
    // sort.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned mode_of(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits, leaving only the permissions.
    return st.st_mode & 0777;
}

TEST(ScaleDoc, FailedCallLeavesOutputsAlone) {
    vtest::TempDir dir;
    // Loads, but no page can be placed: its box is too large to print whole.
    const std::string vast = "1" + std::string(300, '0');
    const std::string in =
        dir.file("in.pdf", vtest::one_page_pdf("/MediaBox [0 0 " + vast + " " + vast + "]"));
    const std::string old = dir.file("old.pdf", "previous contents\n");
    // Taken once both files exist, so a leftover temporary file or a created new.pdf would make
    // the later listing differ.
    const auto before = listing(dir.path());
    EXPECT_EQ(vellix_to_size(in.c_str(), old.c_str(), 0), 0);
    EXPECT_STREQ(vellix_last_error(), "failed to build output (damaged page tree or content)");
    EXPECT_EQ(vellix_to_size(in.c_str(), dir.join("new.pdf").c_str(), 0), 0);
    EXPECT_STREQ(vellix_last_error(), "failed to build output (damaged page tree or content)");
    EXPECT_EQ(vtest::read_file(old), "previous contents\n");
    EXPECT_EQ(listing(dir.path()), before);
}

TEST(ScaleDoc, CannotWrite) {
    vtest::TempDir dir;
    const std::string in = dir.file("in.pdf", vtest::one_page_pdf("/MediaBox [0 0 612 792]"));
    fs::create_directory(dir.join("sub"));
    const std::string loop = dir.join("loop.pdf");
    // The link names itself, so resolving it can never reach a file.
    fs::create_symlink("loop.pdf", loop);
    const std::string targets[] = {dir.join("sub"), dir.join("missing/out.pdf"), dir.join("sub/"),
                                   loop};
    for (const std::string& t : targets) {
        SCOPED_TRACE(t);
        EXPECT_EQ(vellix_percent(in.c_str(), t.c_str(), 100), 0);
        // One side is a std::string, so EXPECT_EQ compares the text and not pointers. The message
        // must carry the path exactly as the caller gave it.
        EXPECT_EQ(vellix_last_error(), "cannot write " + t);
    }
    // A failed attempt on the directory must not leave a temporary file inside it.
    EXPECT_TRUE(fs::is_empty(dir.join("sub")));
}

TEST(ScaleDoc, ReplacesAtomicallyWithFopenPermissions) {
    vtest::TempDir dir;
    const std::string in = dir.file("in.pdf", vtest::one_page_pdf("/MediaBox [0 0 612 792]"));
    const std::string out = dir.join("out.pdf");
    // The umask belongs to the whole process, so it is saved here and put back before the test
    // ends. A new file gets 0666 less the mask: 022 gives 0644, and 077 below gives 0600.
    const mode_t saved = ::umask(022);
    EXPECT_EQ(vellix_percent(in.c_str(), out.c_str(), 100), 1) << vellix_last_error();
    EXPECT_STREQ(vellix_last_error(), "");
    EXPECT_EQ(vtest::read_file(out), kOnePageOutput);
    EXPECT_EQ(mode_of(out), 0644u);

    ::umask(077);
    const std::string fresh = dir.join("fresh.pdf");
    EXPECT_EQ(vellix_percent(in.c_str(), fresh.c_str(), 100), 1);
    EXPECT_EQ(mode_of(fresh), 0600u);

    // An existing file keeps its permissions: a private file stays private.
    ::umask(0);
    ::chmod(out.c_str(), 0640);
    EXPECT_EQ(vellix_to_size(in.c_str(), out.c_str(), 0), 1);
    // With the umask at 0 a newly created file would get 0666, so 0640 can only come from the file
    // that was replaced.
    EXPECT_EQ(mode_of(out), 0640u);
    // Different bytes prove that the file was rewritten and not merely left with its old mode.
    EXPECT_NE(vtest::read_file(out), kOnePageOutput);
    ::umask(saved);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"fresh.pdf", "in.pdf", "out.pdf"}));
}

// A file the caller may not write to is not replaced behind its back (the
// directory would allow the rename); one it may write keeps its owner.
TEST(ScaleDoc, ReplacementRespectsTheFilesOwnerAndMode) {
    vtest::TempDir dir;
    // Everyone may create and rename in the directory, so a refusal has to come from the mode of
    // the file itself.
    fs::permissions(dir.path(), fs::perms::all);
    const std::string locked = dir.file("locked.pdf", "keep me");
    ::chmod(locked.c_str(), 0444);
    const std::string shared = dir.file("shared.pdf", "old");
    ::chmod(shared.c_str(), 0666);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0) {
        // Only root can give a file away, so the ownership part is checked only then.
        ASSERT_EQ(::chown(shared.c_str(), kNobody, kNobody), 0);
    }

    // Root bypasses permission bits, and giving up root cannot be undone, so the refusal is tried
    // in a child process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As an ordinary user, where the test runs as root.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(3);
        // The child reports through its exit status, as its test assertions would not reach the
        // parent: 1 means the file was replaced, 2 a wrong message, 3 that root could not be
        // dropped. _exit skips the exit handlers and buffered output inherited from the parent.
        if (vellix::write_file_atomic(locked.c_str(), vellix::as_bytes("new"))) _exit(1);
        if (vellix::error_text() != "cannot write " + locked) _exit(2);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(vtest::read_file(locked), "keep me");

    ASSERT_TRUE(vellix::write_file_atomic(shared.c_str(), vellix::as_bytes("new")));
    struct stat st;
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    if (::geteuid() == 0) {
        // The parent wrote the new file as root, so this owner must have been carried over from
        // the old one.
        EXPECT_EQ(st.st_uid, kNobody);
    }
    EXPECT_EQ(vtest::read_file(shared), "new");
}

TEST(ScaleDoc, SymlinkIsReplacedAtItsTarget) {
    vtest::TempDir dir;
    const std::string in = dir.file("in.pdf", vtest::one_page_pdf("/MediaBox [0 0 612 792]"));
    fs::create_directory(dir.join("real"));
    const std::string target = dir.file("real/target.pdf", "old");
    // A relative link target is resolved from the link's directory, not from the working directory
    // of the process.
    fs::create_symlink("real/target.pdf", dir.join("link.pdf"));
    fs::create_symlink("real/absent.pdf", dir.join("dangling.pdf"));
    EXPECT_EQ(vellix_percent(in.c_str(), dir.join("link.pdf").c_str(), 100), 1);
    // A link to an absent file is followed too: the file is created where the link points, and the
    // link survives.
    EXPECT_EQ(vellix_percent(in.c_str(), dir.join("dangling.pdf").c_str(), 100), 1);
    EXPECT_TRUE(fs::is_symlink(dir.join("link.pdf")));
    EXPECT_TRUE(fs::is_symlink(dir.join("dangling.pdf")));
    EXPECT_EQ(vtest::read_file(target), kOnePageOutput);
    EXPECT_EQ(vtest::read_file(dir.join("real/absent.pdf")), kOnePageOutput);
    EXPECT_EQ(listing(dir.join("real")), (std::vector<std::string>{"absent.pdf", "target.pdf"}));
}

TEST(ScaleDoc, InputMayBeTheOutput) {
    vtest::TempDir dir;
    const std::string p = dir.file("same.pdf", vtest::one_page_pdf("/MediaBox [0 0 612 792]"));
    // The input must be read completely before its path is replaced.
    EXPECT_EQ(vellix_percent(p.c_str(), p.c_str(), 100), 1) << vellix_last_error();
    EXPECT_EQ(vtest::read_file(p), kOnePageOutput);
}

// A write that stops part way (here a file-size limit; a full disk alike)
// reports a short write and leaves the old file and the directory as they were.
TEST(ScaleDoc, ShortWriteLeavesTheOldFile) {
    vtest::TempDir dir;
    const std::string out = dir.file("out.pdf", "old contents");
    const std::string big(100000, 'x');
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the size limit raises SIGXFSZ, which by default ends the process. Once ignored, the
    // write fails with an error instead, so this must precede lowering the limit.
    auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard limit
    // again. Of the 100000 bytes, at most 4096 fit.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and handler are restored, so that test output
    // is not subject to them.
    const bool ok = vellix::write_file_atomic(out.c_str(), vellix::as_bytes(big));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(vellix::error_text(), "short write to " + out);
    EXPECT_EQ(vtest::read_file(out), "old contents");
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.pdf"});
}

// A device is written through, not replaced by a regular file.
TEST(ScaleDoc, DeviceIsWrittenThrough) {
    EXPECT_TRUE(vellix::write_file_atomic("/dev/null", vellix::as_bytes("abc")));
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // Still a character device: a rename over the path would have left a regular file here.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // /dev/full accepts being opened but fails each write with no space left, which gives a short
    // write without filling a disk.
    EXPECT_FALSE(vellix::write_file_atomic("/dev/full", vellix::as_bytes("abc")));
    EXPECT_STREQ(vellix::error_text(), "short write to /dev/full");
}

}  // namespace
