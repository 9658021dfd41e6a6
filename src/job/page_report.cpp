// One load per input: the pages of a long file are all read from it, but for
// the size of one page, which is read alone when the file allows.
#include "job/page_report.h"

#include "load/paper.h"

namespace vellix {
namespace {

// The facts the size report needs: the shown size and its paper.
PageFacts size_facts(const PdfDoc& doc, const PageInfo& page) {
    PageFacts f;
    const ShownSize s = shown_size(doc, page);
    f.rotation = s.rotation;
    f.width_pt = s.width_pt;
    f.height_pt = s.height_pt;
    f.paper = match_paper(f.width_pt, f.height_pt);
    return f;
}

}  // namespace

PageReport report_pages(InputSource source, const PageReportRequest& request) {
    PageReport out;
    PdfDoc doc;
    LoadOptions load = request.load;
    // The size of one page reads only what leads to it; the full report and
    // a strict one (which fails on a repair anywhere) read every page.
    if (request.single_page && *request.single_page >= 1 && !request.full && !request.strict)
        load.one_page = static_cast<std::size_t>(*request.single_page - 1);
    out.failure = load_input(std::move(source), doc, load);
    if (!out.failure && request.strict) out.failure = strict_failure(doc.repairs);
    if (out.failure) return out;
    std::vector<std::size_t> pages;
    const std::size_t n = doc.pages_in_tree.value_or(doc.pages.size());
    if (request.single_page) {
        const auto p = static_cast<std::size_t>(*request.single_page);
        if (p < 1 || p > n) {
            out.failure = {ErrorKind::usage,
                           "page " + std::to_string(p) + " out of range (document has " +
                               std::to_string(n) + (n == 1 ? " page)" : " pages)")};
            return out;
        }
        pages.push_back(p - 1);
    } else {
        auto picked = pick_pages(request.pages, n);
        if (auto* why = std::get_if<std::string>(&picked)) {
            out.failure = {ErrorKind::usage, std::move(*why)};
            return out;
        }
        pages = std::move(std::get<std::vector<std::size_t>>(picked));
    }
    out.doc = request.full ? doc_facts(doc) : doc_summary(doc);
    out.pages.reserve(pages.size());
    if (!request.full) {
        // A load of one page holds that page alone.
        for (const std::size_t i : pages)
            out.pages.push_back({i, size_facts(doc, doc.pages[doc.pages_in_tree ? 0 : i])});
        return out;
    }
    PageFactsReader reader(doc);
    for (const std::size_t i : pages) out.pages.push_back({i, reader.facts(doc.pages[i])});
    return out;
}

}  // namespace vellix
