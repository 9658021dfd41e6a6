// Output file assembly: a catalog, one flat page tree, three objects per page
// (the new page, the form holding the input page, the stream drawing it), the
// copied resource objects, a classic cross-reference table and the trailer;
// or, for compact output, those objects regrouped behind a cross-reference
// stream.
#include "write/scale_doc.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/format_number.h"
#include "crypt/crypto.h"
#include "crypt/encryption_params.h"
#include "crypt/object_methods.h"
#include "load/page_rotation.h"
#include "write/atomic_write.h"
#include "write/compact_objects.h"
#include "write/content.h"
#include "write/content_state.h"
#include "write/doc_standards.h"
#include "write/flate_writer.h"
#include "write/keep_geometry.h"
#include "write/keep_plan.h"
#include "write/object_sealer.h"
#include "write/object_sink.h"
#include "write/output_image.h"
#include "write/placement_matrix.h"
#include "write/resources.h"

namespace vellix {
namespace {

// Why the assembly stopped; the message is chosen once, at the top.
enum class Build {
    Ok,
    Damaged,   // a page without an object, or one that cannot be placed
    Lost,      // the image reached its limit or lost its storage
    TooLarge,  // a page's content decodes to more than the call may hold
    Failed,    // the message is set
};

// "q <placement> cm <form matrix> cm <form box> re W n\n<ops>\nQ\n": the
// annotations as the form would draw them.
std::string annotations_on_page(const PageInfo& info, const PagePlacement& placed,
                                const std::string& ops) {
    const std::string scale = placement_number(placed.scale, placed.fine);
    std::string out = "q " + scale + " 0 0 " + scale + " " +
                      placement_number(placed.tx, placed.fine) + " " +
                      placement_number(placed.ty, placed.fine) + " cm";
    const std::string matrix = form_matrix(info, placed.rotation);
    if (!matrix.empty()) out += " " + matrix + " cm";
    out += " " + fmt_f(info.x0) + " " + fmt_f(info.y0) + " " + fmt_f(info.width) + " " +
           fmt_f(info.height) + " re W n\n";
    out += ops;
    out += "\nQ\n";
    return out;
}

// The inverse of form_matrix(info, rotation): undoes a form's own turn.
std::string form_matrix_inverse(const PageInfo& info, std::int64_t rotation) {
    if (rotation != 90 && rotation != 180 && rotation != 270) return {};
    return matrix_text(inverted(turn_matrix(info, rotation)));
}

bool same_box(const PageInfo& a, const PageInfo& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.width == b.width && a.height == b.height;
}

// Whether box a lies within box b (both in the content's coordinates).
bool box_within(const PageInfo& a, const PageInfo& b) {
    return a.x0 >= b.x0 && a.y0 >= b.y0 && a.x0 + a.width <= b.x0 + b.width &&
           a.y0 + a.height <= b.y0 + b.height;
}

// A form of compact output that holds a stored stream's bytes: where its
// dictionary lies in the output buffer (the entries besides its geometry
// at its end, before " >> stream"), the box and turn it was written for,
// and the next form written for the same bytes (or -1).
struct HeldForm {
    std::int64_t num;
    std::size_t size;  // of the stored bytes
    std::uint64_t header_at;
    std::size_t header_len, extra_len;
    double x0, y0, width, height;
    std::int64_t rotation;
    std::int64_t next = -1;
    // The dictionary's text itself, for an output whose buffer holds it
    // encrypted.
    std::string text;

    // The dictionary's text, or empty when the buffer no longer holds it.
    std::string_view header(const ByteBuf& buf) const {
        if (!text.empty()) return text;
        if (buf.data() == nullptr || header_at > buf.len() || header_len > buf.len() - header_at)
            return {};
        return std::string_view(reinterpret_cast<const char*>(buf.data()) + header_at, header_len);
    }
    static std::string_view extra(std::string_view header, std::size_t extra_len) {
        constexpr std::size_t kEnd = std::string_view(" >> stream\n").size();
        if (header.size() < kEnd + extra_len) return {};
        return header.substr(header.size() - kEnd - extra_len, extra_len);
    }
    PageInfo info() const {
        PageInfo out;
        out.x0 = x0, out.y0 = y0, out.width = width, out.height = height;
        return out;
    }
};

// The form of one page, made before it is placed anywhere: its box and turn,
// its data (compressed into packed for compact output of joined content),
// the dictionary it is written with, the annotations drawn after its content
// (or, on_page, by the sheet), and the number it is drawn by: own_num, or an
// earlier form holding the same bytes (through: shown with another box or turn).
struct PageForm {
    PageInfo info;
    std::int64_t rotation = 0;
    PageContent content;
    std::string annots;
    bool on_page = false;
    Bytes data;
    ByteBuf packed;
    bool repack = false;
    std::string header, extra;
    std::int64_t own_num = -1, num = -1;
    std::optional<HeldForm> through;
    bool hold = false;  // whether the form is to be listed as holding data
};

// Lookups by a text without building a string of it.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The drawing of a page that shows the stored stream of form held:
// the page's placement and its own turn, its box as a clip (when it is
// not the form's), then the form's turn undone, as the form redoes it.
std::string operator_through(const PageInfo& info, const PagePlacement& placed,
                             const HeldForm& form) {
    const PageInfo held = form.info();
    const std::string scale = placement_number(placed.scale, placed.fine);
    std::string out = "q " + scale + " 0 0 " + scale + " " +
                      placement_number(placed.tx, placed.fine) + " " +
                      placement_number(placed.ty, placed.fine) + " cm";
    if (const std::string m = form_matrix(info, placed.rotation); !m.empty())
        out += " " + m + " cm";
    if (!same_box(info, held))
        out += " " + fmt_f(info.x0) + " " + fmt_f(info.y0) + " " + fmt_f(info.width) + " " +
               fmt_f(info.height) + " re W n";
    if (const std::string m = form_matrix_inverse(held, form.rotation); !m.empty())
        out += " " + m + " cm";
    return out + " /F0 Do Q\n";
}

// The page with the chosen box in place of its visible one.
PageInfo with_box(const PdfDoc& doc, const PageInfo& info, PageBoxKind kind) {
    if (kind == PageBoxKind::crop) return info;
    const Box b = page_box(doc, info, kind);
    PageInfo out = info;
    out.x0 = b.x0;
    out.y0 = b.y0;
    out.width = b.width;
    out.height = b.height;
    return out;
}

class Assembler {
  public:
    Assembler(const PdfDoc& doc, const ScaleTarget& target, const ScaleOptions& options,
              OutputImage& out, std::uint64_t limit, const DocStandards* claims)
        : doc_(doc),
          target_(target),
          options_(options),
          claims_(claims),
          out_(out),
          limit_(limit),
          sealer_(sealer_for(doc, options)),
          sink_(out, offsets_, sealer_ ? &*sealer_ : nullptr, options.compact, compact_rules()),
          cache_(doc),
          decoded_(out.buf(), !sealer_) {}

    Build run();

  private:
    void add(std::string_view s) { out_.append(s); }
    void add(Bytes b) { out_.append(b); }
    void start_object(std::int64_t num) { sink_.begin(num); }
    // The output is encrypted as the input was, unless it is to be decrypted.
    static std::optional<ObjectSealer> sealer_for(const PdfDoc& doc, const ScaleOptions& options) {
        if (!doc.security || options.decrypt_output) return std::nullopt;
        return std::optional<ObjectSealer>(std::in_place, *doc.security);
    }
    // What compact output packs: strings go into object streams only where
    // those protect them as the input did.
    CompactRules compact_rules() const {
        CompactRules rules;
        if (sealer_) {
            rules.pack_strings =
                object_streams_keep_strings_protected(sealer_->security().cipher.params());
            rules.sealer = &*sealer_;
        }
        return rules;
    }
    // The encryption dictionary, as one more object, and the trailer's
    // entries naming it and the /ID its key was made with.
    void add_encryption_dict();
    // Object num: a stream of text, stored without a filter.
    void write_plain_stream(std::int64_t num, std::string_view text) {
        start_object(num);
        add("<< /Length ");
        out_.append_ld(static_cast<std::int64_t>(text.size()));
        add(" >>\nstream\n");
        add(text);
        add("endstream\nendobj\n");
    }
    // Compact output only: a number whose object is shared from another.
    void leave_unused(std::int64_t num) { offsets_[static_cast<std::size_t>(num)] = kUnusedNumber; }
    // One new page: the form of input page i, made apart from where it goes,
    // then drawn on its sheet at its placement.
    Build add_page(std::size_t i, const ResourcePlan& plan, KeepPlan* keep);
    // One sheet of several pages: each page's form, written once, drawn in
    // its cell (pages lists the document's pages on sheet k, in cell order).
    Build add_sheet(std::size_t k, const std::vector<std::size_t>& pages, const ResourcePlan& plan,
                    KeepPlan* keep);
    // Where page i lands: on its own new page, or in its cell of a sheet.
    std::optional<PagePlacement> placement_of(std::size_t i, const ObjEntry& page,
                                              const PageInfo& info, std::int64_t rotation);
    // Numbers no object took, written as null objects in a classic table
    // (compact output lists them as free).
    void fill_unused(std::int64_t below);
    // The form of input page i in its own coordinates (its box, its turn,
    // its content and the annotations drawn into it, and form_entries, the
    // per-page entries its dictionary carries), to be written as object
    // own_num unless an earlier form with the same bytes serves.
    Build make_page_form(std::size_t i, const ObjEntry& page, const PageInfo& info,
                         std::int64_t rotation, const ResourcePlan& plan,
                         const std::string& form_entries, std::int64_t own_num, PageForm& form);
    // The operators that draw form on a sheet at placed (and the annotations
    // a form cannot hold, drawn on the sheet through the same matrix).
    std::string drawing_of(const PageForm& form, const PagePlacement& placed) const;
    void write_form(const PageForm& form);
    // Each page's placement as add_page makes it, for what is kept beside
    // the pages; nothing for a page that cannot be placed.
    std::vector<std::optional<PageGeometry>> page_geometries();
    Build add_xref_and_trailer();
    Build add_compact_index();
    // Lists form as the last one holding the stored bytes data.
    void list_held(Bytes data, const HeldForm& form) {
        const auto k = static_cast<std::int64_t>(held_.size());
        held_.push_back(form);
        const auto [at, fresh] = held_at_.try_emplace(data.data(), k, k);
        if (fresh) return;
        held_[static_cast<std::size_t>(at->second.second)].next = k;
        at->second.second = k;
    }
    using TextNumbers = std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>>;
    static std::int64_t shared_number(TextNumbers& seen, std::string_view key, std::int64_t own) {
        if (const auto it = seen.find(key); it != seen.end()) return it->second;
        seen.emplace(std::string(key), own);
        return own;
    }
    // Whether b lies in the input image: stored bytes, stable for the call.
    bool in_input(Bytes b) const {
        const std::less<const std::uint8_t*> before;
        return !b.empty() && !before(b.data(), doc_.data.data()) &&
               before(b.data(), doc_.data.data() + doc_.data.size());
    }
    // What the trailer (or the cross-reference stream) names besides /Size.
    std::string trailer_entries() const { return " /Root 1 0 R" + trailer_extra_ + id_; }
    // The header's version: the input's, at least what the output's
    // structure and its cipher need.
    int version() const {
        int needed = options_.compact ? 15 : 14;
        if (sealer_) {
            const int v = sealer_->security().cipher.params().v;
            needed = std::max(needed, v == 5 ? 17 : v == 4 ? 16 : 14);
        }
        return claims_ ? std::max(needed, claims_->version) : needed;
    }
    // " /ID [<first> <second>]": the input's first string (the document's
    // permanent identifier; a new one when it has none), the second a hash of
    // it and of the output so far, so that the same run writes the same file.
    std::string id_entry() const;

    const PdfDoc& doc_;
    const ScaleTarget& target_;
    const ScaleOptions& options_;
    const DocStandards* claims_;  // with keep_claims
    OutputImage& out_;
    std::uint64_t limit_;
    std::vector<std::int64_t> offsets_;
    std::optional<ObjectSealer> sealer_;
    ObjectSink sink_;
    // What content gathering drew around or left undrawn, for the report.
    std::vector<std::string> content_repaired_;
    std::vector<std::pair<std::string, std::string>> content_undrawn_;
    // Compact output: the first number written for each form or drawing text.
    TextNumbers shared_ops_;
    // Compact output: the forms written for each stored stream (by where
    // its bytes start), in the order written.
    std::vector<HeldForm> held_;
    std::unordered_map<const std::uint8_t*, std::pair<std::int64_t, std::int64_t>>
        held_at_;  // the first and the last of held_ for the bytes there
    ObjCache cache_;
    DecodedStreams decoded_;
    ByteBuf scratch_;  // each page's gathered content in turn
    std::string trailer_extra_;
    std::string id_;
};

std::optional<PagePlacement> Assembler::placement_of(std::size_t i, const ObjEntry& page,
                                                     const PageInfo& info, std::int64_t rotation) {
    const double unit = page_user_unit(cache_, page, options_);
    if (!options_.sheets) return place_page(info, rotation, target_, options_, unit);
    const SheetLayout& layout = *options_.sheets;
    if (i >= layout.spots.size()) return std::nullopt;
    return place_in_cell(info, rotation, layout, layout.spots[i], options_, unit);
}

void Assembler::fill_unused(std::int64_t below) {
    const std::size_t end = std::min(offsets_.size(), static_cast<std::size_t>(below));
    for (std::size_t num = 1; num < end; ++num) {
        if (offsets_[num] != kUnusedNumber && offsets_[num] != -1) continue;
        if (options_.compact) {
            offsets_[num] = kUnusedNumber;
            continue;
        }
        start_object(static_cast<std::int64_t>(num));
        add("null\nendobj\n");
    }
}

std::vector<std::optional<PageGeometry>> Assembler::page_geometries() {
    std::vector<std::optional<PageGeometry>> out(doc_.pages.size());
    for (std::size_t i = 0; i < doc_.pages.size(); ++i) {
        const ObjEntry* page = doc_.find(doc_.pages[i].obj_num);
        if (!page) continue;
        const PageInfo info = with_box(doc_, doc_.pages[i], options_.box);
        const std::int64_t rotation = effective_rotation(cache_.rotate_own(*page, info), info);
        if (const auto placed = placement_of(i, *page, info, rotation))
            out[i] = PageGeometry{placement_matrix(info, *placed),
                                  placed->rotation,
                                  placed->scale,
                                  {info.x0, info.y0, info.x0 + info.width, info.y0 + info.height}};
    }
    return out;
}

std::string Assembler::id_entry() const {
    const ByteBuf& b = out_.buf();
    std::vector<std::uint8_t> first;
    if (claims_->id0) {
        first = *claims_->id0;
    } else if (doc_.security && !doc_.security->cipher.params().id0.empty()) {
        first = doc_.security->cipher.params().id0;
    }
    const Bytes so_far(b.data(), b.data() ? b.len() : 0);
    const std::array<Bytes, 2> pieces = {Bytes(first.data(), first.size()), so_far};
    const Md5Digest second = md5(pieces);
    const std::vector<std::uint8_t> second_bytes(second.begin(), second.end());
    if (first.empty()) first = second_bytes;
    return " /ID [" + hex_string(first) + " " + hex_string(second_bytes) + "]";
}

Build Assembler::run() {
    const auto n = static_cast<std::int64_t>(doc_.pages.size());
    const SheetLayout* sheets = options_.sheets;
    // The first number past the pages' own objects.
    const std::int64_t first_copy = first_copy_number(doc_.pages.size(), sheets);
    // Only the command asks for more than the pages' pictures.
    std::optional<KeepPlan> keep;
    if (KeepPlan::wanted(options_)) {
        keep.emplace(cache_, page_geometries(), options_);
        if (claims_) keep->keep_claims(*claims_);
    }
    const ResourcePlan plan =
        ResourcePlan::collect(cache_, first_copy, keep ? &keep->hooks() : nullptr);
    if (keep) keep->attach(plan);
    offsets_.assign(static_cast<std::size_t>(first_copy + plan.count()), -1);
    if (options_.compact) {
        held_.reserve(doc_.pages.size());
        held_at_.reserve(doc_.pages.size());
    }

    // The binary comment tells transfer programs the file is not text.
    // Object streams and cross-reference streams came with PDF 1.5.
    if (claims_ || sealer_) {
        add("%PDF-" + version_text(version()) + "\n");
    } else {
        add(options_.compact ? "%PDF-1.5\n" : "%PDF-1.4\n");
    }
    add("%\xE2\xE3\xCF\xD3\n");
    start_object(1);
    add("<< /Type /Catalog /Pages 2 0 R");
    add(plan.catalog_entries());
    if (keep) add(keep->catalog_entries());
    if (claims_ && claims_->catalog_version) add(" /Version /" + version_text(version()));
    add(" >>\nendobj\n");
    start_object(2);
    add("<< /Type /Pages /Kids [");
    const std::int64_t kids = sheets ? static_cast<std::int64_t>(sheets->sheets) : n;
    for (std::int64_t i = 0; i < kids; ++i) {
        if (i > 0) add(" ");
        out_.append_ld(sheets ? kSheetStride * i + 3 : 3 * i + 3);
        add(" 0 R");
    }
    add("] /Count ");
    out_.append_ld(kids);
    add(" >>\nendobj\n");

    if (sheets) {
        if (sheets->spots.size() != doc_.pages.size()) return Build::Damaged;
        std::vector<std::vector<std::size_t>> on_sheet(sheets->sheets);
        for (std::size_t i = 0; i < sheets->spots.size(); ++i) {
            if (sheets->spots[i].sheet >= on_sheet.size()) return Build::Damaged;
            on_sheet[sheets->spots[i].sheet].push_back(i);
        }
        for (auto& pages : on_sheet)
            std::stable_sort(pages.begin(), pages.end(), [&](std::size_t a, std::size_t b) {
                return sheets->spots[a].cell_index < sheets->spots[b].cell_index;
            });
        for (std::size_t k = 0; k < on_sheet.size(); ++k) {
            const Build b = add_sheet(k, on_sheet[k], plan, keep ? &*keep : nullptr);
            if (b != Build::Ok) return b;
            if (out_.failed()) return Build::Lost;
        }
    }
    for (std::size_t i = 0; !sheets && i < doc_.pages.size(); ++i) {
        const Build b = add_page(i, plan, keep ? &*keep : nullptr);
        if (b != Build::Ok) return b;
        // Stop at the limit rather than assemble the rest in vain.
        if (out_.failed()) return Build::Lost;
    }
    plan.append_copies(doc_, sink_, keep ? &keep->rewriter() : nullptr);
    if (keep) {
        keep->append_made_objects(sink_);
        trailer_extra_ = keep->trailer_entries();
        keep->finish_report();
    }
    if (KeepReport* r = options_.report) {
        r->repaired.insert(r->repaired.end(), content_repaired_.begin(), content_repaired_.end());
        r->dropped.insert(r->dropped.end(), content_undrawn_.begin(), content_undrawn_.end());
    }
    if (sheets) fill_unused(first_copy);
    // An encrypted output keeps the /ID its key was made with.
    if (sealer_) {
        add_encryption_dict();
    } else if (claims_) {
        id_ = id_entry();
    }
    if (!sink_.close()) {
        if (out_.failed()) return Build::Lost;
        set_error(ErrorKind::internal,
                  "failed to encrypt the output: an object is not as it was written");
        return Build::Failed;
    }
    return options_.compact ? add_compact_index() : add_xref_and_trailer();
}

Build Assembler::add_page(std::size_t i, const ResourcePlan& plan, KeepPlan* keep) {
    const ObjEntry* page = doc_.find(doc_.pages[i].obj_num);
    if (!page) return Build::Damaged;
    // The placed box stands for the page's visible box in everything below.
    const PageInfo info = with_box(doc_, doc_.pages[i], options_.box);
    const std::int64_t rotation = effective_rotation(cache_.rotate_own(*page, info), info);
    const auto placed = placement_of(i, *page, info, rotation);
    if (!placed) return Build::Damaged;

    const auto p = 3 * static_cast<std::int64_t>(i) + 3;
    PageForm form;
    // A tagged page's form carries its own key into the structure parent tree.
    const std::string form_entries = keep ? keep->form_struct_entries(i) : std::string();
    if (const Build b = make_page_form(i, *page, info, rotation, plan, form_entries, p + 1, form);
        b != Build::Ok)
        return b;
    if (keep) keep->set_form(i, form.num);
    const std::string op = drawing_of(form, *placed);
    // Pages placed alike share the stream that draws their form; the
    // numbers left over are written as free entries, nothing naming them.
    const std::int64_t own_c = p + 2;
    const std::int64_t c = options_.compact ? shared_number(shared_ops_, op, own_c) : own_c;
    start_object(p);
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
    out_.append_f(placed->media_w);
    add(" ");
    out_.append_f(placed->media_h);
    add("] /Contents ");
    out_.append_ld(c);
    add(" 0 R /Resources << /XObject << /F0 ");
    out_.append_ld(form.num);
    add(" 0 R");
    if (form.on_page) add(plan.annotation_xobjects(i));
    add(" >>");
    if (form.on_page) add(plan.annotation_properties(i));
    add(" >>");
    if (keep) add(keep->page_annots(i));
    if (keep) add(keep->page_entries(i));
    if (keep) add(keep->page_struct_entries(i));
    if (claims_ && options_.keep_document)
        add(mapped_page_boxes(cache_, *page, Box{info.x0, info.y0, info.width, info.height},
                              placement_matrix(info, *placed), claims_->pdfx));
    add(" >>\nendobj\n");
    write_form(form);

    if (c != own_c) {
        leave_unused(own_c);
        return Build::Ok;
    }
    write_plain_stream(own_c, op);
    return Build::Ok;
}

// The drawing text with its form named name in place of /F0.
std::string renamed_form(std::string op, std::string_view name) {
    const std::size_t at = op.rfind("/F0 Do");
    if (at != std::string::npos) op.replace(at, 3, name);
    return op;
}

Build Assembler::add_sheet(std::size_t k, const std::vector<std::size_t>& pages,
                           const ResourcePlan& plan, KeepPlan* keep) {
    const SheetLayout& layout = *options_.sheets;
    const std::int64_t sheet_num = kSheetStride * static_cast<std::int64_t>(k) + 3;
    std::string ops, xobjects;
    for (std::size_t j = 0; j < pages.size(); ++j) {
        const std::size_t i = pages[j];
        const ObjEntry* page = doc_.find(doc_.pages[i].obj_num);
        if (!page) return Build::Damaged;
        const PageInfo info = with_box(doc_, doc_.pages[i], options_.box);
        const std::int64_t own_turn = effective_rotation(cache_.rotate_own(*page, info), info);
        const auto placed = placement_of(i, *page, info, own_turn);
        if (!placed) return Build::Damaged;
        const std::int64_t slot = kSheetStride * static_cast<std::int64_t>(i);
        PageForm form;
        const std::string form_entries = keep ? keep->form_struct_entries(i) : std::string();
        if (const Build b = make_page_form(i, *page, info, placed->rotation, plan, form_entries,
                                           slot + 4, form);
            b != Build::Ok)
            return b;
        if (keep) keep->set_form(i, form.num);
        const std::string name = "/F" + std::to_string(j);
        std::string op = form.through
                             ? operator_through(form.info, *placed, *form.through)
                             : form_operator(placed->scale, placed->tx, placed->ty, placed->fine);
        ops += renamed_form(std::move(op), name);
        xobjects += " " + name + " " + std::to_string(form.num) + " 0 R";
        write_form(form);
        if (!form.on_page) continue;
        // The annotations the form cannot hold: a form of their own over the
        // page's, with its box and turn, so that their names stay apart from
        // those of the other pages of the sheet.
        const std::string annot_name = "/A" + std::to_string(j);
        const std::string resources = " /Resources << /XObject <<" + plan.annotation_xobjects(i) +
                                      " >>" + plan.annotation_properties(i) + " >>";
        start_object(slot + 6);
        add(form_header(info, placed->rotation, form.annots.size(), resources));
        add(form.annots);
        add("\nendstream\nendobj\n");
        ops += renamed_form(form_operator(placed->scale, placed->tx, placed->ty, placed->fine),
                            annot_name);
        xobjects += " " + annot_name + " " + std::to_string(slot + 6) + " 0 R";
    }
    if (layout.frame)
        for (const std::size_t i : pages) {
            const SheetCell& c = layout.spots[i].cell;
            ops += "q 0.5 w 0 G " + fmt_f(c.x) + " " + fmt_f(c.y) + " " + fmt_f(c.width) + " " +
                   fmt_f(c.height) + " re S Q\n";
        }
    start_object(sheet_num);
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
    out_.append_f(layout.width);
    add(" ");
    out_.append_f(layout.height);
    add("] /Contents ");
    out_.append_ld(sheet_num + 2);
    add(" 0 R /Resources <<");
    if (!xobjects.empty()) add(" /XObject <<" + xobjects + " >>");
    add(" >>");
    if (keep) add(keep->sheet_annots(pages));
    if (keep && !pages.empty()) add(keep->page_entries(pages.front()));
    // A PDF/X page needs a trim box: the sheet is what is trimmed.
    if (claims_ && claims_->pdfx && options_.keep_document)
        add(" /TrimBox [0 0 " + fmt_f(layout.width) + " " + fmt_f(layout.height) + "]");
    add(" >>\nendobj\n");
    write_plain_stream(sheet_num + 2, ops);
    return Build::Ok;
}

Build Assembler::make_page_form(std::size_t i, const ObjEntry& page, const PageInfo& info,
                                std::int64_t rotation, const ResourcePlan& plan,
                                const std::string& form_entries, std::int64_t own_num,
                                PageForm& form) {
    form.info = info;
    form.rotation = rotation;
    form.own_num = own_num;
    // Decoded content must fit into what is left of the image it is copied into.
    ByteBuf& scratch = scratch_;
    scratch.reuse(limit_ > out_.len() ? limit_ - out_.len() : 1);
    // A report asks for stored streams to be checked: one cut short is
    // drawn from what decodes, and named.
    form.content = gather_page_content(cache_, page, scratch, &decoded_, options_.compact,
                                       options_.report != nullptr);
    const PageContent& content = form.content;
    if (content.too_large) return Build::TooLarge;
    // A scratch buffer that lost its storage, or content cut at the gathering
    // limit, means content was dropped: the form would silently miss part of
    // the page's drawing.
    if (scratch.failed() || content.cut) return Build::Lost;
    const std::string page_label = "page " + std::to_string(i + 1) + ": ";
    for (const std::string& r : content.repaired) content_repaired_.push_back(page_label + r);
    for (const auto& [what, why] : content.undrawn)
        content_undrawn_.emplace_back(page_label + what, why);

    // Visible annotations are drawn after the page's content, in its own
    // coordinates, from the state the content started with. Content kept
    // encoded cannot take operators after it, nor can content that ends
    // inside a string or an array: for such a page the new page draws them
    // itself, through the form's matrix and clipped to its box as the form
    // would.
    form.annots = plan.annotation_ops(i);
    std::string& annots = form.annots;
    std::optional<std::string> closing;
    if (!annots.empty() && content.filter_entries.empty())
        closing = closing_operators(content.data);
    form.on_page = !annots.empty() && !closing;
    if (!annots.empty() && !form.on_page) annots.insert(0, "\n" + *closing);

    // Compact output stores joined content (and what is drawn after it)
    // compressed rather than decoded.
    form.data = content.data;
    std::string filters = content.filter_entries;
    form.packed = ByteBuf(limit_ > out_.len() ? limit_ - out_.len() : 1);
    form.repack = options_.compact && content.joined && !content.data.empty();
    if (form.repack) {
        if (!deflate_parts({content.data, form.on_page ? Bytes() : as_bytes(annots)}, form.packed))
            return Build::Lost;
        form.data = Bytes(form.packed.data(), form.packed.len());
        filters = " /Filter /FlateDecode";
        if (!form.on_page) annots.clear();
    }
    const Bytes data = form.data;
    form.extra = filters + plan.resources_suffix(doc_, i, !form.on_page) + plan.group_entry(i) +
                 form_entries;
    const std::uint64_t form_len = data.size() + (form.on_page ? 0 : annots.size());
    form.header = form_header(info, rotation, form_len, form.extra);

    form.num = own_num;
    if (options_.compact && in_input(data) && (form.on_page || annots.empty())) {
        // Pages that show one stored stream the same way (a document that
        // repeats its pages) share one form. A page that shows it with
        // another box or turn draws the first form written with the same
        // other entries, when its box lies within that form's: the stream's
        // bytes are written once.
        const HeldForm* same = nullptr;
        const HeldForm* first = nullptr;
        const auto at = held_at_.find(data.data());
        for (std::int64_t k = at == held_at_.end() ? -1 : at->second.first; k >= 0;
             k = held_[static_cast<std::size_t>(k)].next) {
            const HeldForm& h = held_[static_cast<std::size_t>(k)];
            if (h.size != data.size()) continue;
            const std::string_view text = h.header(out_.buf());
            if (text == form.header) same = &h;
            if (!first && HeldForm::extra(text, h.extra_len) == form.extra) first = &h;
        }
        if (same) {
            form.num = same->num;
        } else if (first && box_within(info, first->info())) {
            form.through = *first;
            form.num = first->num;
        } else {
            form.hold = true;
        }
    }
    return Build::Ok;
}

std::string Assembler::drawing_of(const PageForm& form, const PagePlacement& placed) const {
    std::string op = form.through ? operator_through(form.info, placed, *form.through)
                                  : form_operator(placed.scale, placed.tx, placed.ty, placed.fine);
    if (form.on_page) op += annotations_on_page(form.info, placed, form.annots);
    return op;
}

void Assembler::write_form(const PageForm& form) {
    if (form.num != form.own_num) {
        leave_unused(form.own_num);
        return;
    }
    const Bytes data = form.data;
    start_object(form.own_num);
    const std::uint64_t header_at = out_.buf().len();
    add(form.header);
    if (form.hold) {
        HeldForm held{form.own_num,      data.size(),   header_at,    form.header.size(),
                      form.extra.size(), form.info.x0,  form.info.y0, form.info.width,
                      form.info.height,  form.rotation, -1,           {}};
        if (sealer_) held.text = form.header;  // the buffer will hold it encrypted
        list_held(data, held);
    }
    if (!form.repack) decoded_.remember(form.content, out_.buf().len());
    // Data taken from the output is read from there once it stops growing.
    if (form.content.output_off >= 0 && !form.repack) {
        out_.append_again(static_cast<std::uint64_t>(form.content.output_off), data.size());
    } else if (in_input(data)) {
        out_.append_stable(data);  // stored bytes stay where they lie
    } else {
        add(data);
    }
    if (!form.on_page) add(form.annots);
    add("\nendstream\nendobj\n");
}

void Assembler::add_encryption_dict() {
    const DocSecurity& sec = sealer_->security();
    const auto num = static_cast<std::int64_t>(offsets_.size());
    sink_.begin(num, true);
    add(encryption_dict_text(sec.cipher.params()));
    add("\nendobj\n");
    const std::vector<std::uint8_t>& id0 = sec.cipher.params().id0;
    id_ = " /Encrypt " + fmt_ld(num) + " 0 R /ID [" + hex_string(id0) + " " +
          hex_string(sec.id1.empty() ? id0 : sec.id1) + "]";
}

Build Assembler::add_xref_and_trailer() {
    const auto size = static_cast<std::int64_t>(offsets_.size());
    const auto xref = static_cast<std::int64_t>(out_.len());
    add("xref\n0 ");
    out_.append_ld(size);
    add("\n0000000000 65535 f \n");
    // Each row: the offset in ten digits, as "%010ld" prints it, then the
    // generation and the in-use mark.
    char row[] = "0000000000 00000 n \n";
    for (std::size_t num = 1; num < offsets_.size(); ++num) {
        // Every number is written by now; a gap, or an offset too long for
        // the entry's ten digits, would make a table that lies.
        const std::int64_t off = offsets_[num];
        if (off < 0) return Build::Damaged;
        if (off > 9999999999) return Build::Lost;
        auto v = static_cast<std::uint64_t>(off);
        for (int d = 9; d >= 0; --d, v /= 10) row[d] = static_cast<char>('0' + v % 10);
        add(std::string_view(row, sizeof row - 1));
    }
    add("trailer\n<< /Size ");
    out_.append_ld(size);
    add(trailer_entries());
    add(" >>\nstartxref\n");
    out_.append_ld(xref);
    add("\n%%EOF\n");
    return out_.failed() ? Build::Lost : Build::Ok;
}

Build Assembler::add_compact_index() {
    CompactRules rules = compact_rules();
    rules.file_objects = &sink_.file_objects();
    const Compacted c = compact_objects(out_, offsets_, trailer_entries(), rules);
    return c == Compacted::Ok ? Build::Ok : c == Compacted::Gap ? Build::Damaged : Build::Lost;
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
bool build_into(const PdfDoc& doc, const ScaleTarget& target, const ScaleOptions& given,
                OutputImage& out, std::uint64_t limit) {
    std::optional<DocStandards> claims;
    ScaleOptions options = given;
    if (given.keep_claims) {
        claims = read_doc_standards(doc);
        // PDF/A-1 allows neither object streams nor a cross-reference stream.
        if (claims->pdfa_part == 1) options.compact = false;
    }
    Assembler assembler(doc, target, options, out, limit, claims ? &*claims : nullptr);
    switch (assembler.run()) {
        case Build::Ok:
            return true;
        case Build::Failed:
            return false;
        case Build::Damaged:
            set_error(ErrorKind::damaged,
                      UserWords{"damaged PDF: a page or its drawing cannot be read"},
                      "failed to build output (damaged page tree or content)");
            return false;
        case Build::TooLarge:
            set_error(ErrorKind::limit, kOutputTooLarge,
                      "failed to build output (a page's content decodes to more than the memory "
                      "limit allows)");
            return false;
        case Build::Lost:
            break;
    }
    set_error(ErrorKind::limit, kOutputTooLarge, "failed to build output");
    return false;
}

// What the buffer is likely to hold, so that it need not grow by doubling
// (each step touches fresh pages): about twice the input and a page's
// objects per page, up to kMaxPresize (the text of an image-heavy file is
// small beside its stream data, which slices leave where it lies).
constexpr std::uint64_t kPagePresize = 512;
constexpr std::uint64_t kMaxPresize = std::uint64_t{64} << 20;

std::uint64_t presize(const PdfDoc& doc) {
    const std::uint64_t in = doc.data.size(), pages = doc.pages.size();
    if (in >= kMaxPresize / 2 || pages >= kMaxPresize / kPagePresize) return kMaxPresize;
    return std::min(kMaxPresize, 2 * in + kPagePresize * pages);
}

// A buffer bounded by limit with room for size bytes (or, when that much
// cannot be had, its first block), or false (message set).
bool start_buffer(ByteBuf& buf, std::uint64_t limit, std::uint64_t size) {
    buf = ByteBuf(limit);
    if (limit > 1) buf.reserve(std::min(size, limit - 1));
    if (buf.data()) return true;
    buf = ByteBuf(limit);
    buf.reserve(0);
    if (buf.data()) return true;
    set_error(ErrorKind::limit, "out of memory");
    return false;
}

}  // namespace

bool build_output(const PdfDoc& doc, const ScaleTarget& target, const ScaleOptions& options,
                  ByteBuf& out, std::uint64_t limit) {
    if (!check_scale_target(doc, target) || !start_buffer(out, limit, presize(doc))) return false;
    OutputImage image(out, false);
    return build_into(doc, target, options, image, limit);
}

bool build_output_slices(const PdfDoc& doc, const ScaleTarget& target, const ScaleOptions& options,
                         ByteBuf& buf, std::vector<ByteSlice>& slices, std::uint64_t limit) {
    slices.clear();
    if (!check_scale_target(doc, target) || !start_buffer(buf, limit, presize(doc))) return false;
    OutputImage image(buf, true);
    if (!build_into(doc, target, options, image, limit)) return false;
    slices = image.slices();
    return true;
}

bool build_output(const PdfDoc& doc, const ScaleTarget& target, ByteBuf& out, std::uint64_t limit) {
    return build_output(doc, target, ScaleOptions{}, out, limit);
}

bool build_output(const PdfDoc& doc, const ScaleTarget& target, ByteBuf& out) {
    return build_output(doc, target, out, output_limit(static_cast<std::int64_t>(doc.data.size())));
}

bool scale_doc(const PdfDoc& doc, const char* out_path, const ScaleTarget& target,
               const ScaleOptions& options) {
    if (!out_path) {
        set_error(ErrorKind::usage, "NULL path argument");
        return false;
    }
    // Stream data copied unchanged goes out from the input image itself.
    ByteBuf buf;
    std::vector<ByteSlice> slices;
    if (!build_output_slices(doc, target, options, buf, slices,
                             output_limit(static_cast<std::int64_t>(doc.data.size()))) ||
        !write_file_atomic(out_path, slices))
        return false;
    clear_error();
    return true;
}

}  // namespace vellix
