// The batch that size and info share: each input's page report made on a
// worker, its lines made there, told in input order; a failed file is a line
// of its own ({"type":"error",...}) as well as a message on standard error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "job/page_report.h"
#include "options.h"

namespace vellix::cli {

struct DescribedFile {
    std::vector<std::string> lines;  // for standard output
    std::size_t pages = 0;           // the pages the lines count, for the summary
};

using DescribeFile =
    std::function<DescribedFile(const std::string& name, const PageReport& report)>;

// json: whether the lines are JSON, so that a failed file also gets a JSON
// line and the batch a summary line on standard output.
int run_page_report(const Options& o, const PageReportRequest& request, bool json,
                    const DescribeFile& describe);

}  // namespace vellix::cli
