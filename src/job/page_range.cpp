// Resolving a page range against a document's page count.
#include "job/job_options.h"

namespace vellix {

std::variant<std::vector<std::size_t>, std::string> pick_pages(
    const std::optional<PageRange>& range, std::size_t count) {
    if (range) return range->resolve(count);
    std::vector<std::size_t> all(count);
    for (std::size_t i = 0; i < count; ++i) all[i] = i;
    return all;
}

std::variant<std::vector<std::size_t>, std::string> PageRange::resolve(std::size_t count) const {
    std::vector<std::size_t> out;
    const auto n = static_cast<std::int64_t>(count);
    for (const Span& sp : spans) {
        const std::int64_t a = sp.from == 0 ? n : sp.from, b = sp.to == 0 ? n : sp.to;
        for (const std::int64_t p : {a, b})
            if (p > n)
                return "page " + std::to_string(p) + " is past the last page (" +
                       std::to_string(n) + ")";
        const std::int64_t step = a <= b ? 1 : -1;
        // Repeats are allowed, but not without bound.
        if (static_cast<std::int64_t>(out.size()) + (b - a) * step >= 4 * n + 1000)
            return std::string("the range lists more than four times the document's pages");
        for (std::int64_t p = a;; p += step) {
            out.push_back(static_cast<std::size_t>(p - 1));
            if (p == b) break;
        }
    }
    return out;
}

}  // namespace vellix
