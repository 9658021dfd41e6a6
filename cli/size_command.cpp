// size: the visible size of pages and the paper each matches, one JSON line
// per page naming file and page, in the library report's numbers and order.
#include "api/paper.h"
#include "base/format_number.h"
#include "commands.h"
#include "doc_facts.h"
#include "json_text.h"
#include "page_report.h"
#include "report.h"
#include "units.h"
#include "write_batch.h"

namespace vellix::cli {

int run_size(const Options& o) {
    return run_page_report(o, true, [&](const std::string& name, PdfDoc& doc) {
        FileLines out;
        const std::string file = "{\"file\":" + json_quote(shown_name(name));
        std::vector<std::size_t> pages;
        if (o.pages || o.all_pages) {
            auto picked = pick_pages(o.pages, doc.pages.size());
            if (auto* why = std::get_if<std::string>(&picked)) {
                out.failure = {ErrorKind::usage, *why};
                return out;
            }
            pages = std::move(std::get<std::vector<std::size_t>>(picked));
        } else {
            const auto p = static_cast<std::size_t>(o.page.value_or(1));
            if (p > doc.pages.size()) {
                const std::size_t n = doc.pages.size();
                out.failure = {ErrorKind::usage,
                               "page " + std::to_string(p) + " out of range (document has " +
                                   std::to_string(n) + (n == 1 ? " page)" : " pages)")};
                return out;
            }
            pages.push_back(p - 1);
        }
        // An encrypted file's lines also say how it is encrypted.
        const std::string encryption =
            doc.security
                ? ",\"encrypted\":" + json_quote(describe_encryption(doc.security->cipher.params()))
                : "";
        for (const std::size_t i : pages) {
            const ShownSize s = shown_size(doc, doc.pages[i]);
            out.lines += file + ",\"width_pt\":" + fmt_f(s.width_pt) +
                         ",\"height_pt\":" + fmt_f(s.height_pt) +
                         ",\"page\":" + std::to_string(i + 1) + ",\"size\":\"" +
                         match_paper(s.width_pt, s.height_pt) + "\"" + encryption + "}\n";
        }
        return out;
    });
}

}  // namespace vellix::cli
