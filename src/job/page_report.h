// The page report of one input: it is loaded once, the asked pages picked,
// and their facts read (the size alone, or every fact the info report tells).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "job/doc_facts.h"
#include "job/job.h"
#include "job/job_input.h"
#include "job/job_options.h"

namespace vellix {

struct PageReportRequest {
    // The pages: a range (every page when there is none), or one page.
    std::optional<PageRange> pages;
    std::optional<int> single_page;  // 1-based; used when set
    bool full = false;  // every fact (boxes, annotations, the document's counts), else sizes
    LoadOptions load{.decrypt = true, .password = std::nullopt, .repair_page_tree = true};
    bool strict = false;  // a file that needed repairs fails
};

struct ReportedPage {
    std::size_t index = 0;  // 0-based
    PageFacts facts;        // with full; else only rotation, size, paper and orientation
};

struct PageReport {
    Failure failure;
    DocFacts doc;  // the counts only with full; pages and encryption always
    std::vector<ReportedPage> pages;
};

PageReport report_pages(InputSource source, const PageReportRequest& request);

}  // namespace vellix
