// Output file assembly: a catalog, one flat page tree, three objects per page
// (the new page, the form holding the input page, the stream drawing it), the
// copied resource objects, a classic cross-reference table and the trailer.
#include "write/scale_doc.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/format_number.h"
#include "load/page_rotation.h"
#include "write/atomic_write.h"
#include "write/content.h"
#include "write/content_state.h"
#include "write/output_image.h"
#include "write/resources.h"

namespace vellix {
namespace {

// Why the assembly stopped; the message is chosen once, at the top.
enum class Build {
    Ok,
    Damaged,  // a page without an object, or one that cannot be placed
    Lost,     // the image reached its limit or lost its storage
};

// "q <placement> cm <form matrix> cm <form box> re W n\n<ops>\nQ\n": the
// annotations as the form would draw them.
std::string annotations_on_page(const PageInfo& info, const PagePlacement& placed,
                                const std::string& ops) {
    const std::string scale = fmt_f(placed.scale);
    std::string out =
        "q " + scale + " 0 0 " + scale + " " + fmt_f(placed.tx) + " " + fmt_f(placed.ty) + " cm";
    const std::string matrix = form_matrix(info, placed.rotation);
    if (!matrix.empty()) out += " " + matrix + " cm";
    out += " " + fmt_f(info.x0) + " " + fmt_f(info.y0) + " " + fmt_f(info.width) + " " +
           fmt_f(info.height) + " re W n\n";
    out += ops;
    out += "\nQ\n";
    return out;
}

class Assembler {
  public:
    Assembler(const PdfDoc& doc, const ScaleTarget& target, const ScaleOptions& options,
              OutputImage& out, std::uint64_t limit)
        : doc_(doc),
          target_(target),
          options_(options),
          out_(out),
          limit_(limit),
          cache_(doc),
          decoded_(out.buf()) {}

    Build run();

  private:
    void add(std::string_view s) { out_.append(s); }
    void add(Bytes b) { out_.append(b); }
    void start_object(std::int64_t num) {
        offsets_[static_cast<std::size_t>(num)] = static_cast<std::int64_t>(out_.len());
        add(fmt_ld(num));
        add(" 0 obj\n");
    }
    Build add_page(std::size_t i, const ResourcePlan& plan);
    Build add_xref_and_trailer();

    const PdfDoc& doc_;
    const ScaleTarget& target_;
    [[maybe_unused]] const ScaleOptions& options_;
    OutputImage& out_;
    std::uint64_t limit_;
    std::vector<std::int64_t> offsets_;
    ObjCache cache_;
    DecodedStreams decoded_;
};

Build Assembler::run() {
    const auto n = static_cast<std::int64_t>(doc_.pages.size());
    const ResourcePlan plan = ResourcePlan::collect(cache_, 3 * n + 3);
    offsets_.assign(static_cast<std::size_t>(3 * n + 3 + plan.count()), -1);

    // The binary comment tells transfer programs the file is not text.
    add("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    start_object(1);
    add("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    start_object(2);
    add("<< /Type /Pages /Kids [");
    for (std::int64_t i = 0; i < n; ++i) {
        if (i > 0) add(" ");
        add(fmt_ld(3 * i + 3));
        add(" 0 R");
    }
    add("] /Count ");
    add(fmt_ld(n));
    add(" >>\nendobj\n");

    for (std::size_t i = 0; i < doc_.pages.size(); ++i) {
        const Build b = add_page(i, plan);
        if (b != Build::Ok) return b;
        // Stop at the limit rather than assemble the rest in vain.
        if (out_.failed()) return Build::Lost;
    }
    plan.append_copies(doc_, out_, offsets_);
    return add_xref_and_trailer();
}

Build Assembler::add_page(std::size_t i, const ResourcePlan& plan) {
    const PageInfo& info = doc_.pages[i];
    const ObjEntry* page = doc_.find(info.obj_num);
    if (!page) return Build::Damaged;
    const auto placed =
        place_page(info, effective_rotation(cache_.rotate_own(*page), info), target_);
    if (!placed) return Build::Damaged;

    // Decoded content must fit into what is left of the image it is copied into.
    ByteBuf scratch(limit_ > out_.len() ? limit_ - out_.len() : 1);
    const PageContent content = gather_page_content(cache_, *page, scratch, &decoded_);
    // A scratch buffer that lost its storage, or content cut at the gathering
    // limit, means content was dropped: the form would silently miss part of
    // the page's drawing.
    if (scratch.failed() || content.cut) return Build::Lost;

    // Visible annotations are drawn after the page's content, in its own
    // coordinates, from the state the content started with. Content kept
    // encoded cannot take operators after it, nor can content that ends
    // inside a string or an array: for such a page the new page draws them
    // itself, through the form's matrix and clipped to its box as the form
    // would.
    std::string annots = plan.annotation_ops(i);
    std::optional<std::string> closing;
    if (!annots.empty() && content.filter_entries.empty())
        closing = closing_operators(content.data);
    const bool on_page = !annots.empty() && !closing;
    if (!annots.empty() && !on_page) annots.insert(0, "\n" + *closing);

    const auto p = 3 * static_cast<std::int64_t>(i) + 3;
    const std::int64_t f = p + 1, c = p + 2;
    start_object(p);
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
    add(fmt_f(placed->media_w));
    add(" ");
    add(fmt_f(placed->media_h));
    add("] /Contents ");
    add(fmt_ld(c));
    add(" 0 R /Resources << /XObject << /F0 ");
    add(fmt_ld(f));
    add(" 0 R");
    if (on_page) add(plan.annotation_xobjects(i));
    add(" >> >> >>\nendobj\n");

    const std::string extra =
        content.filter_entries + plan.resources_suffix(doc_, i, !on_page) + plan.group_entry(i);
    start_object(f);
    const std::uint64_t form_len = content.data.size() + (on_page ? 0 : annots.size());
    add(form_header(info, placed->rotation, form_len, extra));
    decoded_.remember(content, out_.buf().len());
    if (content.output_off >= 0) {
        out_.append_again(static_cast<std::uint64_t>(content.output_off), content.data.size());
    } else {
        add(content.data);
    }
    if (!on_page) add(annots);
    add("\nendstream\nendobj\n");

    std::string op = form_operator(placed->scale, placed->tx, placed->ty);
    if (on_page) op += annotations_on_page(info, *placed, annots);
    start_object(c);
    add("<< /Length ");
    add(fmt_ld(static_cast<std::int64_t>(op.size())));
    add(" >>\nstream\n");
    add(op);
    add("endstream\nendobj\n");
    return Build::Ok;
}

Build Assembler::add_xref_and_trailer() {
    const auto size = static_cast<std::int64_t>(offsets_.size());
    const auto xref = static_cast<std::int64_t>(out_.len());
    add("xref\n0 ");
    add(fmt_ld(size));
    add("\n0000000000 65535 f \n");
    for (std::size_t num = 1; num < offsets_.size(); ++num) {
        // Every number is written by now; a gap, or an offset too long for
        // the entry's ten digits, would make a table that lies.
        const std::int64_t off = offsets_[num];
        if (off < 0) return Build::Damaged;
        const std::string digits = fmt_010ld(off);
        if (digits.size() != 10) return Build::Lost;
        add(digits);
        add(" 00000 n \n");
    }
    add("trailer\n<< /Size ");
    add(fmt_ld(size));
    add(" /Root 1 0 R >>\nstartxref\n");
    add(fmt_ld(xref));
    add("\n%%EOF\n");
    return out_.failed() ? Build::Lost : Build::Ok;
}

}  // namespace

std::uint64_t output_limit(std::int64_t input_len) {
    const std::uint64_t in = input_len > 0 ? static_cast<std::uint64_t>(input_len) : 0;
    // Past 2^61 the multiple would overflow; no such input can be in memory.
    if (in > (UINT64_MAX / kOutputInputMultiple)) return UINT64_MAX;
    const std::uint64_t scaled = in * kOutputInputMultiple;
    return scaled > kOutputLimitFloor ? scaled : kOutputLimitFloor;
}

namespace {

// The assembly into out, whose buffer is empty and bounded by limit.
bool build_into(const PdfDoc& doc, const ScaleTarget& target, const ScaleOptions& options,
                OutputImage& out, std::uint64_t limit) {
    switch (Assembler(doc, target, options, out, limit).run()) {
        case Build::Ok:
            return true;
        case Build::Damaged:
            set_error("failed to build output (damaged page tree or content)");
            return false;
        case Build::Lost:
            break;
    }
    set_error("failed to build output");
    return false;
}

// A buffer bounded by limit with its first block, or false (message set).
bool start_buffer(ByteBuf& buf, std::uint64_t limit) {
    buf = ByteBuf(limit);
    buf.reserve(0);
    if (buf.data()) return true;
    set_error("out of memory");
    return false;
}

}  // namespace

bool build_output(const PdfDoc& doc, const ScaleTarget& target, const ScaleOptions& options,
                  ByteBuf& out, std::uint64_t limit) {
    if (!check_scale_target(doc, target) || !start_buffer(out, limit)) return false;
    OutputImage image(out, false);
    return build_into(doc, target, options, image, limit);
}

bool build_output(const PdfDoc& doc, const ScaleTarget& target, ByteBuf& out, std::uint64_t limit) {
    return build_output(doc, target, ScaleOptions{}, out, limit);
}

bool build_output(const PdfDoc& doc, const ScaleTarget& target, ByteBuf& out) {
    return build_output(doc, target, out, output_limit(static_cast<std::int64_t>(doc.data.size())));
}

int scale_doc(const PdfDoc& doc, const char* out_path, const ScaleTarget& target,
              const ScaleOptions& options) {
    if (!out_path) {
        set_error("NULL path argument");
        return 0;
    }
    // Stream data copied unchanged goes out from the input image itself.
    const std::uint64_t limit = output_limit(static_cast<std::int64_t>(doc.data.size()));
    ByteBuf buf;
    if (!check_scale_target(doc, target) || !start_buffer(buf, limit)) return 0;
    OutputImage image(buf, true);
    if (!build_into(doc, target, options, image, limit)) return 0;
    if (!write_file_atomic(out_path, image.slices())) return 0;
    clear_error();
    return 1;
}

}  // namespace vellix
