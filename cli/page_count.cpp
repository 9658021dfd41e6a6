// Counting pages with the page-size report: a request for a page far past the end
// fails with "page N out of range (document has M pages)", which names the
// count in one load. Should that text ever read differently, the count is
// found by galloping and bisecting over page numbers instead, still only
// O(log pages) loads.
#include "page_count.h"

#include <charconv>
#include <climits>
#include <string_view>

#include "api/calls.h"
#include "vellix.h"

namespace vellix::cli {
namespace {

// M from "page N out of range (document has M page...", or 0.
int count_from_message(std::string_view msg, int asked) {
    const std::string head = "page " + std::to_string(asked) + " out of range (document has ";
    if (msg.rfind(head, 0) != 0) return 0;
    msg.remove_prefix(head.size());
    int n = 0;
    const auto r = std::from_chars(msg.data(), msg.data() + msg.size(), n);
    if (r.ec != std::errc() || n < 1) return 0;
    const std::string_view rest(r.ptr, static_cast<std::size_t>(msg.data() + msg.size() - r.ptr));
    if (rest.rfind(" page", 0) != 0) return 0;
    return n;
}

bool has_page(const std::string& path, int page, const LoadOptions& load) {
    return page_size_report(path.c_str(), page, load) != nullptr;
}

}  // namespace

PageCount count_pages(const std::string& path, const LoadOptions& load) {
    PageCount c;
    if (page_size_report(path.c_str(), INT_MAX, load) != nullptr) {
        c.pages = INT_MAX;
        return c;
    }
    std::string msg = vellix_last_error();
    if ((c.pages = count_from_message(msg, INT_MAX)) > 0) return c;

    // Unrecognised text: either the file does not load, or the message changed.
    if (!has_page(path, 1, load)) {
        c.error = vellix_last_error();
        return c;
    }
    int lo = 1, hi = 2;  // page lo exists; hi is the next probe
    while (hi < INT_MAX / 2 && has_page(path, hi, load)) lo = hi, hi *= 2;
    // Pages lo exists and hi may not; bisect for the last page that exists.
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (has_page(path, mid, load))
            lo = mid;
        else
            hi = mid;
    }
    c.pages = lo;
    return c;
}

}  // namespace vellix::cli
