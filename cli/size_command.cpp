// size: the library's page-size report for one page, a chosen page of many
// files, or every page of every file (one JSON object per line naming file and
// page). Every page is one library call, so the pages of one long file are
// spread over the workers too.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "api/calls.h"
#include "batch.h"
#include "choices.h"
#include "commands.h"
#include "json_text.h"
#include "page_count.h"
#include "progress.h"
#include "report.h"
#include "vellix.h"

namespace vellix::cli {
namespace {

TaskResult report_page(const std::string& file, int page, bool with_file, const LoadOptions& load) {
    TaskResult r;
    const char* text = page_size_report(file.c_str(), page, load);
    if (text == nullptr) {
        r.err = vellix_last_error();
        return r;
    }
    if (!with_file) {
        r.out = text;
        r.ok = true;
        return r;
    }
    if (auto line = report_with_file(file, text)) {
        r.out = std::move(*line);
        r.ok = true;
    } else {
        r.err = "unexpected page-size report: " + std::string(text);
    }
    return r;
}

struct Batch {
    const Options& o;
    int jobs;
    std::vector<bool> failed;  // per input
    Progress* bar = nullptr;
    LoadOptions load = choices_of(o).load;

    void fail(std::size_t file, const std::string& msg) {
        failed[file] = true;
        bar->message(failure_line(o.inputs[file], msg));
    }

    // One page per file: the asked one, or page 1.
    void chosen_page() {
        const int page = o.page.value_or(1);
        const bool with_file = o.inputs.size() > 1;
        BatchHooks h;
        h.task = [&](std::size_t i) { return report_page(o.inputs[i], page, with_file, load); };
        h.deliver = [&](std::size_t i, TaskResult& r) {
            if (r.ok)
                bar->output(r.out);
            else
                fail(i, r.err);
        };
        h.progress = [&](std::size_t k) { bar->update(k); };
        run_batch(o.inputs.size(), jobs, h);
    }

    // Every page: count the pages of each file, then report all pages of all
    // files as one run of tasks.
    void all_pages() {
        const std::size_t n = o.inputs.size();
        std::vector<int> pages(n, 0);
        BatchHooks count;
        count.task = [&](std::size_t i) {
            const PageCount c = count_pages(o.inputs[i], load);
            TaskResult r;
            r.ok = c.pages > 0;
            r.err = c.error;
            r.out = std::to_string(c.pages);
            pages[i] = c.pages;  // each worker writes its own slot
            return r;
        };
        count.deliver = [&](std::size_t i, TaskResult& r) {
            if (!r.ok) fail(i, r.err);
        };
        count.progress = [&](std::size_t k) { bar->update(k); };
        run_batch(n, jobs, count);
        bar->finish();

        // first[i]: the task number of page 1 of file i.
        std::vector<std::size_t> first(n + 1, 0);
        for (std::size_t i = 0; i < n; ++i)
            first[i + 1] = first[i] + static_cast<std::size_t>(std::max(pages[i], 0));
        const std::size_t total = first[n];
        const auto locate = [&](std::size_t task) {
            const auto it = std::upper_bound(first.begin(), first.end(), task);
            const auto file = static_cast<std::size_t>(it - first.begin()) - 1;
            return std::pair{file, static_cast<int>(task - first[file]) + 1};
        };
        Progress page_bar(!o.quiet && n > 1, total, "pages");
        Progress* files_bar = bar;
        bar = &page_bar;
        BatchHooks h;
        h.task = [&](std::size_t t) {
            const auto [file, page] = locate(t);
            return report_page(o.inputs[file], page, true, load);
        };
        h.deliver = [&](std::size_t t, TaskResult& r) {
            if (r.ok)
                page_bar.output(r.out);
            else
                fail(locate(t).first, r.err);
        };
        h.progress = [&](std::size_t k) { page_bar.update(k); };
        run_batch(total, jobs, h);
        page_bar.finish();
        bar = files_bar;
    }
};

}  // namespace

int run_size(const Options& o) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = o.inputs.size();
    Progress bar(!o.quiet && n > 1, n, "files");
    Batch b{o, o.jobs > 0 ? o.jobs : default_jobs(), std::vector<bool>(n, false), &bar};
    if (o.all_pages)
        b.all_pages();
    else
        b.chosen_page();
    bar.finish();
    const auto failed =
        static_cast<std::size_t>(std::count(b.failed.begin(), b.failed.end(), true));
    if (n > 1 && !o.quiet)
        std::fprintf(
            stderr, "%s\n",
            summary_line(n - failed, failed, std::chrono::steady_clock::now() - start).c_str());
    return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace vellix::cli
