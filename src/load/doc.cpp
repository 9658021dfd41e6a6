// doc_load: intake, then the loading pipeline over the image, then the
// refusals and the page tree. A document is released by its destructor.
#include "load/doc.h"

#include <new>
#include <string>
#include <utility>

#include "base/error.h"
#include "load/decrypt_image.h"
#include "load/intake.h"
#include "load/steps.h"
#include "load/xref_chain.h"

namespace vellix {

std::uint8_t* Arena::alloc(std::size_t size) {
    blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
    return blocks.back().get();
}

std::uint8_t* Arena::adopt(std::unique_ptr<std::uint8_t[]> block) {
    blocks.push_back(std::move(block));
    return blocks.back().get();
}

namespace {

// What a failed load leaves: nothing owned, no trailer facts at all.
void release_doc(PdfDoc& doc) {
    doc = PdfDoc{};
    doc.root_num = 0;
    doc.catalog_num = 0;
}

void clear_doc(PdfDoc& doc) {
    doc = PdfDoc{};
    doc.root_num = -1;
    doc.catalog_num = -1;
}

// Forgets everything read from doc's image; keeps the image and the
// security (set when the image is a decrypted one), to be read again.
void start_over(PdfDoc& doc) {
    auto security = std::move(doc.security);
    FileImage image = std::move(doc.data);
    clear_doc(doc);
    doc.data = std::move(image);
    doc.security = std::move(security);
    doc.len = static_cast<std::int64_t>(doc.data.size());
}

// Streams dropped for want of an end whose number no other copy serves: an
// object the file lost, told among the repairs.
void tell_dropped(PdfDoc& doc, const std::vector<std::int64_t>& unended) {
    std::int64_t count = 0, first = 0;
    for (const std::int64_t num : unended) {
        if (doc.find(num)) continue;
        if (count++ == 0) first = num;
    }
    if (count == 1)
        doc.repairs.push_back("a stream without a readable end dropped: object " +
                              std::to_string(first));
    if (count > 1)
        doc.repairs.push_back(std::to_string(count) +
                              " streams without a readable end dropped (the first: object " +
                              std::to_string(first) + ")");
}

// Objects found in doc's image, then object streams, the index and the page
// tree. chained: the trailer facts came from startxref's chain.
bool load_objects(PdfDoc& doc, const char* name, const LoadOptions& options, bool chained);

// The refusals and the page tree, once objs is filled.
bool load_pages(PdfDoc& doc, const char* name, const LoadOptions& options);

// The objects of doc's image decrypted where they stand, then object streams,
// the index and the page tree; a file decrypted into a whole plain image is
// loaded like any file, keeping only its security.
bool load_decrypted(PdfDoc& doc, const char* name, const LoadOptions& options) {
    std::vector<std::int64_t> unended;
    const Decrypted how = decrypt_image(doc, name, options, unended);
    if (how == Decrypted::failed) return false;
    // What the decryption repaired comes first among the repairs.
    if (how == Decrypted::in_place) {
        doc.repairs = doc.security->repairs;
        expand_object_streams(doc);
        build_object_index(doc);
        tell_dropped(doc, unended);
        return load_pages(doc, name, options);
    }
    start_over(doc);
    doc.repairs = doc.security->repairs;
    const bool chained = read_trailer(doc);
    return load_objects(doc, name, options, chained);
}

// The refusals and the page tree, once objs is filled.
bool load_pages(PdfDoc& doc, const char* name, const LoadOptions& options) {
    if (doc.objs.empty()) {
        set_error(ErrorKind::not_pdf, UserWords{"not a PDF file (no PDF objects found in it)"},
                  "no PDF objects found \u2014 not a PDF: %s", name);
        return false;
    }
    if (doc.encrypted) {
        set_file_error(ErrorKind::unsupported, name, "encrypted PDFs are not supported");
        return false;
    }
    WalkBudget tree_budget = page_tree_budget(doc);
    return load_page_tree(doc, tree_budget, options.repair_page_tree);
}

bool load_objects(PdfDoc& doc, const char* name, const LoadOptions& options, bool chained) {
    // The cross-reference data of a decrypted image is the one written for
    // it, which leaves the members of object streams out.
    if (!doc.security) doc.repairs.emplace_back("rebuilt the cross-reference table");
    find_objects(doc);
    const std::vector<std::int64_t> unended = prune_objects(doc);
    // A damaged file whose startxref leads nowhere may still be encrypted, as
    // its trailers or cross-reference streams say: read as plain, its strings
    // and streams would be ciphertext.
    if (!chained && !doc.encrypted && names_encryption(doc)) {
        if (options.decrypt) {
            start_over(doc);
            doc.encrypted = true;
            return load_decrypted(doc, name, options);
        }
        doc.encrypted = true;
    }
    expand_object_streams(doc);
    build_object_index(doc);
    tell_dropped(doc, unended);
    return load_pages(doc, name, options);
}

bool load_pipeline(PdfDoc& doc, const char* name, const LoadOptions& options) {
    doc.len = static_cast<std::int64_t>(doc.data.size());
    const bool chained = read_trailer(doc);
    if (doc.encrypted && options.decrypt) return load_decrypted(doc, name, options);
    // The file's own cross-reference data decides which object is current
    // when it checks out; the scan repairs a file whose data does not.
    if (!doc.encrypted) {
        const auto chain = read_xref_chain(doc);
        if (chain && !chain->encrypted && options.one_page && options.repair_page_tree) {
            if (load_one_page(doc, *chain, *options.one_page)) {
                if (chain->looped)
                    doc.repairs.emplace_back(
                        "broke a loop in the chain of cross-reference sections");
                return true;
            }
            // Something on the way did not check out: the whole file is read.
            start_over(doc);
            (void)read_trailer(doc);
        }
        if (chain && !chain->encrypted && objects_from_chain(doc, *chain)) {
            if (chain->looped)
                doc.repairs.emplace_back("broke a loop in the chain of cross-reference sections");
            if (load_pages(doc, name, options)) return true;
            // A page tree the chain's objects cannot give: the scan may find
            // the objects it needs, as it always has.
            start_over(doc);
            (void)read_trailer(doc);
        }
    }
    return load_objects(doc, name, options, chained);
}

}  // namespace

void find_objects(PdfDoc& doc) {
    ScanKeywords kw(doc.image());
    WalkBudget budget(doc.len);
    scan_objects(doc, kw, budget);
    measure_streams(doc, kw);
}

WalkBudget page_tree_budget(const PdfDoc& doc) {
    std::int64_t text_bytes = doc.len;
    for (const ObjEntry& e : doc.objs) {
        if (e.in_objstm) text_bytes += e.text_len;
    }
    return WalkBudget(text_bytes);
}

bool doc_load_image(std::vector<std::uint8_t> image, const char* name, PdfDoc& doc) {
    return doc_load_image(std::move(image), name, doc, LoadOptions{});
}

bool doc_load_image(std::vector<std::uint8_t> image, const char* name, PdfDoc& doc,
                    const LoadOptions& options) {
    return doc_load_file_image(FileImage(std::move(image)), name, doc, options);
}

bool doc_load_file_image(FileImage image, const char* name, PdfDoc& doc,
                         const LoadOptions& options) {
    clear_doc(doc);
    if (!name) name = "";
    if (image.empty()) {
        set_error(ErrorKind::not_pdf, UserWords{"the file is empty"}, "empty input file: %s", name);
        return false;
    }
    doc.data = std::move(image);
    bool ok = false;
    try {
        ok = load_pipeline(doc, name, options);
    } catch (const std::bad_alloc&) {
        set_error(ErrorKind::limit, "out of memory");
        ok = false;
    }
    if (!ok) release_doc(doc);
    return ok;
}

bool doc_load(const char* path, PdfDoc& doc) {
    return doc_load(path, doc, LoadOptions{});
}

bool doc_load(const char* path, PdfDoc& doc, const LoadOptions& options) {
    clear_doc(doc);
    if (!path) {
        set_error(ErrorKind::usage, "NULL path argument");
        return false;
    }
    FileImage image;
    switch (read_file_image(path, image)) {
        case Intake::CannotOpen:
            set_error(ErrorKind::cannot_read, "cannot open %s", path);
            return false;
        case Intake::Empty:
            set_error(ErrorKind::not_pdf, UserWords{"the file is empty"}, "empty input file: %s",
                      path);
            return false;
        case Intake::ReadError:
            set_error(ErrorKind::cannot_read, UserWords{"cannot read the file"}, "read error on %s",
                      path);
            return false;
        case Intake::Changed:
            set_error(ErrorKind::cannot_read, UserWords{"the file changed while it was read"},
                      "the file changed while it was read: %s", path);
            return false;
        case Intake::Ok:
            break;
    }
    return doc_load_file_image(std::move(image), path, doc, options);
}

}  // namespace vellix
