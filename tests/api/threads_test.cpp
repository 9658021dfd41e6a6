// The scaling and page-size calls run from many threads at once give every
// thread exactly what a single thread gets: the same output bytes, the same
// reports and the same messages, each in that thread's own error text and
// report buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.h"
#include "vellix.h"

namespace {

enum class Call { to_size, percent, custom, page_size };

struct Job {
    Call call;
    std::string in;
    int arg;  // size code, percent or page number
};

struct Outcome {
    bool ok = false;
    std::string result;  // output file bytes or the report
    std::string error;
    bool operator==(const Outcome&) const = default;
};

std::string describe(const Job& j) {
    static const char* const kNames[] = {"to_size", "percent", "custom", "page_size"};
    return std::string(kNames[static_cast<int>(j.call)]) + "(" +
           std::filesystem::path(j.in).filename().string() + ", " + std::to_string(j.arg) + ")";
}

// Runs one call and takes its texts right away, before anything else can
// run on this thread. *report gets the address a successful page-size call
// returned.
Outcome run(const Job& j, const std::string& out, const char** report = nullptr) {
    Outcome o;
    if (j.call == Call::page_size) {
        const char* r = vellix_page_size(j.in.c_str(), j.arg);
        o.ok = r != nullptr;
        if (r) o.result = r;
        if (r && report) *report = r;
        o.error = vellix_last_error();
        return o;
    }
    int rc = 0;
    switch (j.call) {
        case Call::to_size:
            rc = vellix_to_size(j.in.c_str(), out.c_str(), j.arg);
            break;
        case Call::percent:
            rc = vellix_percent(j.in.c_str(), out.c_str(), static_cast<float>(j.arg));
            break;
        case Call::custom:
            rc = vellix_custom(j.in.c_str(), out.c_str(), 300.0f, 400.0f);
            break;
        case Call::page_size:
            break;
    }
    o.ok = rc == 1;
    o.error = vellix_last_error();
    std::error_code ec;
    if (o.ok) o.result = vtest::read_file(out);
    std::filesystem::remove(out, ec);
    return o;
}

// A mix of producers and structures, and inputs that fail to load.
std::vector<Job> make_jobs() {
    std::vector<std::string> good;
    for (const auto& row : vtest::corpus_manifest()) {
        if (row.set != "dev" || row.get("qpdf_check") != "ok" || row.get("encrypted") != "no")
            continue;
        std::error_code ec;
        const auto size = std::filesystem::file_size(row.path(), ec);
        if (!ec && size < 400000 && good.size() < 10) good.push_back(row.path().string());
    }
    const auto dev = vtest::corpus_dir() / "dev";
    const std::vector<std::string> bad = {(dev / "gen__tracemonkey-truncated-70pct.pdf").string(),
                                          (dev / "gen__aes256-userpw.pdf").string(),
                                          (dev / "no-such-file.pdf").string()};
    std::vector<Job> jobs;
    int k = 0;
    for (const auto& in : good) {
        jobs.push_back({Call::to_size, in, k++ % 5});
        jobs.push_back({Call::percent, in, 50});
        jobs.push_back({Call::custom, in, 0});
        jobs.push_back({Call::page_size, in, 1});
        jobs.push_back({Call::page_size, in, 999999});  // out of range
    }
    for (const auto& in : bad) {
        jobs.push_back({Call::to_size, in, 0});
        jobs.push_back({Call::page_size, in, 1});
    }
    jobs.push_back({Call::percent, good.front(), 0});    // argument check
    jobs.push_back({Call::page_size, good.front(), 0});  // argument check
    return jobs;
}

TEST(Threads, ConcurrentCallsMatchSingleThreadedResults) {
    VTEST_REQUIRE_CORPUS();
    const std::vector<Job> jobs = make_jobs();
    ASSERT_GE(jobs.size(), 30u);
    vtest::TempDir tmp;

    std::vector<Outcome> expected;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        expected.push_back(run(jobs[i], tmp.join("ref-" + std::to_string(i) + ".pdf")));
    // The table must hold both kinds, or the comparison proves little.
    ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](auto& o) { return o.ok; }), 20);
    ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](auto& o) { return !o.ok; }), 10);

    constexpr int kThreads = 16;
    std::vector<std::vector<std::string>> problems(kThreads);
    std::latch start(kThreads);
    {
        std::vector<std::jthread> pool;
        for (int t = 0; t < kThreads; ++t) {
            pool.emplace_back([&, t] {
                auto& bad = problems[static_cast<std::size_t>(t)];
                start.arrive_and_wait();
                // A report stays readable at its address until this thread's
                // next successful page-size call, whatever other threads do.
                const char* report = nullptr;
                std::string report_text;
                for (std::size_t n = 0; n < jobs.size(); ++n) {
                    const std::size_t i = (n + static_cast<std::size_t>(t) * 7) % jobs.size();
                    const std::string out =
                        tmp.join("t" + std::to_string(t) + "-" + std::to_string(i) + ".pdf");
                    const char* fresh = nullptr;
                    const Outcome got = run(jobs[i], out, &fresh);
                    if (!(got == expected[i]))
                        bad.push_back(describe(jobs[i]) + ": got ok=" + std::to_string(got.ok) +
                                      " error '" + got.error +
                                      "', expected ok=" + std::to_string(expected[i].ok) +
                                      " error '" + expected[i].error + "'");
                    if (fresh) {
                        report = fresh;
                        report_text = fresh;
                    } else if (report && report_text != report) {
                        bad.push_back(describe(jobs[i]) + " changed this thread's last report");
                    }
                }
            });
        }
    }
    for (int t = 0; t < kThreads; ++t)
        for (const auto& p : problems[static_cast<std::size_t>(t)])
            ADD_FAILURE() << "thread " << t << ": " << p;
}

}  // namespace
