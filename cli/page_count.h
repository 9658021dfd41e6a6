// The number of pages of a PDF, found through the page-size report alone.
#pragma once

#include <string>

#include "load/load_options.h"

namespace vellix::cli {

struct PageCount {
    int pages = 0;      // > 0 on success
    std::string error;  // the library's message when the file cannot be read
};

PageCount count_pages(const std::string& path, const LoadOptions& load);

}  // namespace vellix::cli
