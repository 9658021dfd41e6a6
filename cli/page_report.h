// The batch that size and info share: each input loaded once on a worker,
// its lines made there, told in input order; a failed file is a line of its
// own ({"file":...,"error":...}) as well as a message on standard error.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "load/doc.h"
#include "options.h"

namespace vellix::cli {

// The lines of one loaded file (each ends with '\n'), or an error.
struct FileLines {
    std::string lines;
    Failure failure;
};
using DescribeFile = std::function<FileLines(const std::string& name, PdfDoc& doc)>;

// json_errors: whether a failed file also gets a JSON line on standard output.
int run_page_report(const Options& o, bool json_errors, const DescribeFile& describe);

}  // namespace vellix::cli
