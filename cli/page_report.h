// The batch that size and info share: each input's page report made on a
// worker, its lines made there, told in input order; a failed file is a line
// of its own ({"file":...,"error":...}) as well as a message on standard error.
#pragma once

#include <functional>
#include <string>

#include "job/page_report.h"
#include "options.h"

namespace vellix::cli {

// The lines of one file's report, each ending with '\n'.
using DescribeFile = std::function<std::string(const std::string& name, const PageReport& report)>;

// json_errors: whether a failed file also gets a JSON line on standard output.
int run_page_report(const Options& o, const PageReportRequest& request, bool json_errors,
                    const DescribeFile& describe);

}  // namespace vellix::cli
