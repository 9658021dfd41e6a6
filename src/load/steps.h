// The steps of doc_load after intake, in the order the pipeline runs them.
// None but the page-tree step can fail the load: damage only means fewer
// objects or trailer facts are found.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "load/budget.h"
#include "load/doc.h"
#include "load/keyword_index.h"
#include "load/stream_extent.h"

namespace vellix {

// What the object scan and the stream measuring share: the keyword searches,
// the first entry per number, the white-space runs and length objects read.
struct ScanKeywords {
    explicit ScanKeywords(Bytes image)
        : endobj(image, "endobj"),
          endstream(image, "endstream"),
          first(ssize(image)),
          spaces(image) {}
    // For the streams the scan could not measure.
    LazyKeywordIndex endobj;
    LazyKeywordIndex endstream;
    FirstEntries first;
    SpaceRuns spaces;
    std::unordered_map<std::int32_t, std::int64_t> length_values;  // entry -> value
};

// Offset of the file's last "startxref" keyword, or -1.
std::int64_t last_startxref(Bytes b);

// startxref, the /Prev chain and the trailers after a classic table: sets
// root_num and encrypted. False when startxref leads to no cross-reference
// section (a damaged file: the trailer facts are then unknown).
bool read_trailer(PdfDoc& doc);

// Finds every object header and analyses its body: fills objs in scan order.
// A stream whose /Length measures it soundly gets its extents here, and its
// data is not searched for headers.
void scan_objects(PdfDoc& doc, ScanKeywords& kw, WalkBudget& budget);

// Sets data_end and endobj_off of every other stream entry that can be measured.
void measure_streams(PdfDoc& doc, ScanKeywords& kw);

// scan_objects and measure_streams over the whole image, with the keyword
// indexes and the byte budget they share: the object-finding part of the
// pipeline, as doc_load, the benchmarks and the tests run it.
void find_objects(PdfDoc& doc);

// Removes streams without extents or endobj, and headers inside stream data.
// Returns the numbers of the streams removed for want of an end (damage, where
// a header inside data is none).
std::vector<std::int64_t> prune_objects(PdfDoc& doc);

// Appends the members of every object stream to objs.
void expand_object_streams(PdfDoc& doc);

// Whether the member numbered num of the object stream numbered stream is
// taken.
using MemberFilter = std::function<bool(std::int64_t num, std::int64_t stream)>;
// The same, taking only the members keep accepts.
void expand_object_streams(PdfDoc& doc, const MemberFilter& keep);

// Appends the members of the one object stream that keep accepts (the
// stream's entry need not be among objs).
void expand_object_stream(PdfDoc& doc, const ObjEntry& stream, const MemberFilter& keep);

struct XrefChain;
// objs from the file's cross-reference chain (root_num too) when the chain
// checks out: every entry in use names an object of its number where it
// says, every member of an object stream is found in the stream named, and
// the trailer's /Root is among them. False, with objs and the arena
// emptied, when it does not: the scan must find the objects.
bool objects_from_chain(PdfDoc& doc, const XrefChain& chain);

// The load of one page through a trusted chain: the objects located as the
// walk asks for them, the page tree walked only down the path to the page at
// index, past the kids before it by their /Count. pages then holds that page
// alone and pages_in_tree the root's /Count. False when something on the way
// does not check out (an entry off its header, a /Count missing or not
// leading to the page, a loop, a kid neither page nor node, an inline kid):
// the whole file must then be read, so the answer never depends on the page
// asked.
bool load_one_page(PdfDoc& doc, const XrefChain& chain, std::size_t index);

// Keeps one entry per object number; sets max_num and by_num.
void build_object_index(PdfDoc& doc);

// True for a file stream whose own /Type is /ObjStm.
bool is_object_stream(const PdfDoc& doc, const ObjEntry& e);

// Chooses the catalog and walks the page tree into pages; false with the
// message set. With repair, a damaged tree is read as LoadOptions says and
// what was repaired is added to doc.repairs.
[[nodiscard]] bool load_page_tree(PdfDoc& doc, WalkBudget& budget, bool repair = false);

// The budget of the page-tree walk: the file and the members' texts.
WalkBudget page_tree_budget(const PdfDoc& doc);

}  // namespace vellix
