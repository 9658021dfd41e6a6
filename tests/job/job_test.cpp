// The job: one input made into one output with a typed result. Failures carry
// their kind and a user's words; the three kinds of input and of output give
// the same bytes; the report tells what was done; the page report reads the
// asked pages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "job/job.h"
#include "job/page_report.h"
#include "support/fixture.h"

namespace {

using vellix::ErrorKind;
using vellix::InputSource;
using vellix::JobOptions;
using vellix::JobOutput;
using vellix::JobTarget;

std::string corpus_file(const std::string& name) {
    return (vtest::corpus_dir() / "dev" / name).string();
}

std::vector<std::uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

JobOptions a4() {
    JobOptions o;
    o.target = {JobTarget::Kind::fit, 595.28, 841.89, 100};
    return o;
}

TEST(Job, FailuresCarryTheirKindAndWords) {
    if (vtest::corpus_dir().empty()) GTEST_SKIP() << "no corpus";
    const vtest::TempDir dir;
    const std::string junk = "%PDF-1.4\nnothing here\n";
    const std::string no_pages = vtest::make_pdf({{1, "<< /Type /Catalog >>"}});
    const std::string aes = corpus_file("gen__aes256-userpw.pdf");
    const std::string plain = corpus_file("gen__fop-boxes.pdf");
    JobOptions wrong = a4();
    wrong.load.password = "not-it";
    JobOptions past_end = a4();
    past_end.pages = vellix::PageRange{{{7, 7}}};
    JobOptions tiny = a4();
    tiny.target = {JobTarget::Kind::percent, 0, 0, 0.1};
    struct Case {
        const char* name;
        InputSource input;
        JobOptions options;
        std::string output;
        ErrorKind kind;
        std::string words;
    };
    const std::string out = dir.join("out.pdf");
    const Case cases[] = {
        {"missing", InputSource::path(dir.join("absent.pdf")), a4(), out, ErrorKind::cannot_read,
         "cannot open: No such file or directory"},
        {"a folder", InputSource::path(dir.path().string()), a4(), out, ErrorKind::cannot_read,
         "cannot read: Is a directory"},
        {"empty", InputSource::memory({}, "e.pdf"), a4(), out, ErrorKind::not_pdf,
         "the file is empty"},
        {"junk", InputSource::memory(bytes_of(junk), "j.pdf"), a4(), out, ErrorKind::not_pdf,
         "not a PDF file (no PDF objects found in it)"},
        {"no page tree", InputSource::memory(bytes_of(no_pages), "n.pdf"), a4(), out,
         ErrorKind::damaged, "damaged PDF: its catalog does not say where the pages are"},
        {"password needed", InputSource::path(aes), a4(), out, ErrorKind::password_needed,
         "a password is needed to open this encrypted PDF (AES-256 (R6))"},
        {"wrong password", InputSource::path(aes), wrong, out, ErrorKind::wrong_password,
         "wrong password (neither the user nor the owner password) for this encrypted PDF "
         "(AES-256 (R6))"},
        {"range past the end", InputSource::path(plain), past_end, out, ErrorKind::usage,
         "page 7 is past the last page (6)"},
        {"percent too small", InputSource::path(plain), tiny, out, ErrorKind::usage,
         "0.1% would make page 1 0.5953 pt on a side; pages are 3 pt to 14400 pt"},
        {"output folder missing", InputSource::path(plain), a4(), dir.join("no/out.pdf"),
         ErrorKind::cannot_write,
         "cannot write " + dir.join("no/out.pdf") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vellix::JobResult r = vellix::run_job(c.options, c.input, JobOutput::path(c.output));
        EXPECT_EQ(r.failure.kind, c.kind);
        EXPECT_EQ(r.failure.words, c.words);
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Job, EveryInputAndOutputFormGivesTheSameBytes) {
    if (vtest::corpus_dir().empty()) GTEST_SKIP() << "no corpus";
    const vtest::TempDir dir;
    const std::string in = corpus_file("gen__fop-boxes.pdf");
    const std::string file = vtest::read_file(in);
    const std::string out = dir.join("out.pdf");
    const vellix::JobResult by_path =
        vellix::run_job(a4(), InputSource::path(in), JobOutput::path(out));
    ASSERT_FALSE(by_path.failure) << by_path.failure.words;
    const std::string written = vtest::read_file(out);
    EXPECT_EQ(by_path.report.output_bytes, written.size());
    EXPECT_EQ(by_path.report.input_bytes, file.size());
    EXPECT_EQ(by_path.report.pages, 6u);

    const vellix::JobResult in_memory =
        vellix::run_job(a4(), InputSource::memory(bytes_of(file), "x.pdf"), JobOutput::memory());
    ASSERT_FALSE(in_memory.failure) << in_memory.failure.words;
    EXPECT_EQ(std::string(in_memory.report.bytes.begin(), in_memory.report.bytes.end()), written);

    const int fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string piped = dir.join("piped.pdf");
    const int out_fd = ::open(piped.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out_fd, 0);
    const vellix::JobResult by_fd = vellix::run_job(a4(), InputSource::descriptor(fd, "(fd)"),
                                                    JobOutput::descriptor(out_fd, "the pipe"));
    ::close(fd);
    ::close(out_fd);
    ASSERT_FALSE(by_fd.failure) << by_fd.failure.words;
    EXPECT_EQ(vtest::read_file(piped), written);
}

TEST(Job, ReportTellsPagesPartsAndProtection) {
    if (vtest::corpus_dir().empty()) GTEST_SKIP() << "no corpus";
    JobOptions o = a4();
    o.load.password = "user-pw";
    o.measure_scales = true;
    const vellix::JobResult r = vellix::run_job(
        o, InputSource::path(corpus_file("gen__aes256-userpw.pdf")), JobOutput::memory());
    ASSERT_FALSE(r.failure) << r.failure.words;
    EXPECT_EQ(r.report.pages, 1u);
    ASSERT_TRUE(r.report.encryption);
    EXPECT_EQ(r.report.encryption->method, "AES-256 (R6)");
    EXPECT_FALSE(r.report.encryption->decrypted);
    EXPECT_GT(r.report.scale_min, 0);
    EXPECT_LE(r.report.scale_min, r.report.scale_max);
    EXPECT_EQ(r.report.output_bytes, r.report.bytes.size());

    JobOptions plain = a4();
    plain.plain = true;
    plain.pages = vellix::PageRange{{{3, 1}}};
    const vellix::JobResult p = vellix::run_job(
        plain, InputSource::path(corpus_file("gen__fop-boxes.pdf")), JobOutput::memory());
    ASSERT_FALSE(p.failure) << p.failure.words;
    EXPECT_EQ(p.report.pages, 3u);
    EXPECT_FALSE(p.report.encryption);
    // Plain output keeps nothing live: no annotation is counted as kept.
    EXPECT_EQ(p.report.kept.annotations, 0);
}

TEST(Job, StrictRefusesWhatTheOthersRepair) {
    if (vtest::corpus_dir().empty()) GTEST_SKIP() << "no corpus";
    const std::string looped = corpus_file("qpdf__direct-pages.pdf");
    const vellix::JobResult lenient =
        vellix::run_job(a4(), InputSource::path(looped), JobOutput::memory());
    ASSERT_FALSE(lenient.failure) << lenient.failure.words;
    ASSERT_FALSE(lenient.report.kept.repaired.empty());
    JobOptions strict = a4();
    strict.strict = true;
    const std::string why = "damaged PDF, refused with --strict; it needed repairs: ";
    const vellix::JobResult refused =
        vellix::run_job(strict, InputSource::path(looped), JobOutput::memory());
    EXPECT_EQ(refused.failure.kind, ErrorKind::damaged);
    EXPECT_EQ(refused.failure.words.substr(0, why.size()), why);
    EXPECT_TRUE(refused.report.bytes.empty());
    const vellix::JobPlan plan = vellix::plan_job(strict, InputSource::path(looped));
    EXPECT_EQ(plan.failure.kind, ErrorKind::damaged);
    vellix::PageReportRequest request;
    request.strict = true;
    EXPECT_EQ(vellix::report_pages(InputSource::path(looped), request).failure.kind,
              ErrorKind::damaged);
}

TEST(Job, MarginsThatLeaveNoRoomAreRefusedBeforeAnyInput) {
    JobOptions o = a4();
    EXPECT_FALSE(vellix::check_job(o));
    o.scale.margin[1] = o.scale.margin[3] = 300;
    const vellix::Failure f = vellix::check_job(o);
    EXPECT_EQ(f.kind, ErrorKind::usage);
    EXPECT_EQ(f.words, "the margins leave no room on the paper");
}

TEST(Job, PaperSidesOutsideThePageLimitsAreRefusedBeforeAnyInput) {
    struct Case {
        double w, h;
        bool ok;
    };
    const Case cases[] = {{3, 3, true},
                          {14400, 14400, true},
                          {2.99, 100, false},
                          {100, 14400.5, false},
                          {std::nan(""), 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        JobOptions o = a4();
        o.target.width_pt = c.w;
        o.target.height_pt = c.h;
        const vellix::Failure f = vellix::check_job(o);
        EXPECT_EQ(f.kind, c.ok ? ErrorKind::none : ErrorKind::usage);
        if (!c.ok) {
            EXPECT_NE(f.words.find("pages are 3 pt to 14400 pt"), std::string::npos);
        }
    }
}

TEST(Job, PlanNumbersEachPageAndPlacesItsBox) {
    // Page 1 upright with its box off the origin, page 2 turned, page 3 on
    // its head; --pages 3,1 writes page 3 first.
    const std::string pdf = vtest::make_pdf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 622 812] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>"},
        {5, "<< /Type /Page /Parent 2 0 R /MediaBox [-50 -60 250 340] /Rotate 180 >>"},
    });
    JobOptions o = a4();
    o.pages = vellix::PageRange{{{3, 3}, {1, 1}}};
    const vellix::JobPlan plan = vellix::plan_job(o, InputSource::memory(bytes_of(pdf), "mem"));
    ASSERT_FALSE(plan.failure) << plan.failure.words;
    ASSERT_EQ(plan.pages.size(), 2u);
    EXPECT_EQ(plan.pages[0].input_page, 2u);
    EXPECT_EQ(plan.pages[1].input_page, 0u);
    struct Want {
        double w, h;  // the box as shown
    };
    const Want want[] = {{300, 400}, {612, 792}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const vellix::PagePlan& p = plan.pages[i];
        // The box's sides scaled, centred on the paper, whatever its corner.
        EXPECT_NEAR(p.placed_w, want[i].w * p.scale, 1e-9);
        EXPECT_NEAR(p.placed_h, want[i].h * p.scale, 1e-9);
        EXPECT_NEAR(p.placed_x + p.placed_w / 2, p.paper_w / 2, 1e-6);
        EXPECT_NEAR(p.placed_y + p.placed_h / 2, p.paper_h / 2, 1e-6);
        EXPECT_NEAR(std::min(p.paper_w - p.placed_w, p.paper_h - p.placed_h), 0, 1e-6);
    }
}

TEST(PageReport, PicksPagesAndReadsTheirFacts) {
    if (vtest::corpus_dir().empty()) GTEST_SKIP() << "no corpus";
    const std::string in = corpus_file("gen__gs-mixed-paper-sizes.pdf");
    vellix::PageReportRequest one;
    one.single_page = 45;
    const vellix::PageReport past = vellix::report_pages(InputSource::path(in), one);
    EXPECT_EQ(past.failure.kind, ErrorKind::usage);
    EXPECT_EQ(past.failure.words, "page 45 out of range (document has 44 pages)");

    vellix::PageReportRequest range;
    range.pages = vellix::PageRange{{{2, 1}, {0, 0}}};
    const vellix::PageReport sizes = vellix::report_pages(InputSource::path(in), range);
    ASSERT_FALSE(sizes.failure) << sizes.failure.words;
    ASSERT_EQ(sizes.pages.size(), 3u);
    EXPECT_EQ(sizes.pages[0].index, 1u);
    EXPECT_EQ(sizes.pages[1].index, 0u);
    EXPECT_EQ(sizes.pages[2].index, 43u);
    EXPECT_EQ(sizes.doc.pages, 44u);

    range.full = true;
    const vellix::PageReport full = vellix::report_pages(InputSource::path(in), range);
    ASSERT_FALSE(full.failure) << full.failure.words;
    ASSERT_EQ(full.pages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(full.pages[i].facts.width_pt, sizes.pages[i].facts.width_pt);
        EXPECT_STREQ(full.pages[i].facts.paper, sizes.pages[i].facts.paper);
        EXPECT_GT(full.pages[i].facts.media.width, 0);
    }
}

}  // namespace
