// The steps of doc_load after intake, in the order the pipeline runs them.
// None but the page-tree step can fail the load: damage only means fewer
// objects or trailer facts are found.
#pragma once

#include "load/budget.h"
#include "load/doc.h"
#include "load/keyword_index.h"

namespace vellix {

// Positions of the keywords the object scan and the stream measuring look for.
struct ScanKeywords {
    KeywordIndex endobj;
    KeywordIndex endstream;
};

// startxref, the /Prev chain and the trailers after a classic table: sets
// root_num and encrypted.
void read_trailer(PdfDoc& doc);

// Finds every object header and analyses its body: fills objs in scan order.
void scan_objects(PdfDoc& doc, const ScanKeywords& kw, WalkBudget& budget);

// Sets data_end and endobj_off of every stream entry that can be measured.
void measure_streams(PdfDoc& doc, const ScanKeywords& kw);

// Removes streams without extents or endobj, and headers inside stream data.
void prune_objects(PdfDoc& doc);

// Appends the members of every object stream to objs.
void expand_object_streams(PdfDoc& doc);

// Keeps one entry per object number; sets max_num and by_num.
void build_object_index(PdfDoc& doc);

// True for a file stream whose dictionary names /ObjStm.
bool is_object_stream(const PdfDoc& doc, const ObjEntry& e);

// Chooses the catalog and walks the page tree into pages; 0, or -1 with the
// message set. name stands for the file in messages.
int load_page_tree(PdfDoc& doc, WalkBudget& budget);

}  // namespace vellix
