// What the command may ask of the writer beyond the seven calls. Every field's
// default is the calls' own behaviour, so a default ScaleOptions writes what
// they write, byte for byte. Each feature adds its fields in a block of its own.
#pragma once

#include "load/page_boxes.h"
#include "write/keep_report.h"
#include "write/sheet_layout.h"

namespace vellix {

// Which way up the new paper of a fit stands.
enum class PaperOrientation {
    as_given,   // the target as it was given (the calls' behaviour)
    portrait,   // the longer side upright
    landscape,  // the longer side across
    automatic,  // as each page stands (a square page keeps the target as given)
};

// Where a page that does not fill its new paper sits; each is a pair of
// fractions of the spare room taken to the left and below.
enum class PageAnchor {
    center,
    top,
    bottom,
    left,
    right,
    top_left,
    top_right,
    bottom_left,
    bottom_right,
};

// What becomes of the pages' annotations: drawn into the page's picture (the
// calls' way), kept live on the new page with their geometry mapped, or left out.
enum class AnnotationMode : int { Flatten = 0, Live = 1, Drop = 2 };

struct ScaleOptions {
    // Page policy of a fit (the scale call ignores all but box).
    PaperOrientation orientation = PaperOrientation::as_given;
    bool shrink_only = false;  // a page that fits already keeps its size
    bool no_scale = false;     // every page keeps its size
    PageAnchor align = PageAnchor::center;
    // Room kept free at the paper's edges, in points: top, right, bottom, left.
    double margin[4] = {0, 0, 0, 0};
    // The box of the input page that is placed (and that bounds its drawing).
    PageBoxKind box = PageBoxKind::crop;

    // Kept document parts. With keep_document the catalog carries what the
    // reader had (destinations mapped, metadata, viewer settings, and the
    // parts below that are not turned off); without it only the pages.
    bool keep_document = false;
    AnnotationMode annotations = AnnotationMode::Flatten;
    bool keep_outlines = true;     // with keep_document
    bool keep_labels = true;       // with keep_document
    bool keep_metadata = true;     // with keep_document: /Info and /Metadata
    bool keep_attachments = true;  // with keep_document
    // The pages written are a selection of the input's: a form field whose
    // widgets name no page lay on one of the others.
    bool page_selection = false;
    KeepReport* report = nullptr;  // filled in when given

    // Compact output: a page's one content stream keeps its stored bytes and
    // filters, a content array is joined and Flate-compressed, and the
    // non-stream objects go into object streams indexed by a cross-reference
    // stream (a PDF 1.5 file). Off, content is stored decoded and the file
    // has a classic cross-reference table.
    bool compact = false;

    // The placement's scale and translation printed with nine decimals
    // rather than four, so that a large page lands on its paper to the
    // hundredth of a point (four decimals of 0.0413 lose half a point over
    // a 200-inch page).
    bool fine_placement = false;
    // A page's /UserUnit (points per unit of its space) counts in its size:
    // a page of /UserUnit 2 is placed as twice its box. Off, the calls'
    // way, every unit is a point.
    bool user_unit = false;

    // Encryption. An input decrypted on loading (the calls never load one) is
    // written encrypted as it was, unless decrypt_output asks for plain output.
    bool decrypt_output = false;

    // What the input claims of itself stays true in the output: the header
    // (and a catalog /Version) at least the input's version, a trailer /ID
    // (the input's first string kept, the second new), a PDF/A-1 input
    // written with a classic table, the /OutputIntents and page boxes a
    // PDF/X needs, and a PDF/A or PDF/X claim the output breaks removed
    // from the metadata (and told in the report). Off, the calls' own header.
    bool keep_claims = false;

    // Several pages on one sheet: each page fitted into its cell (the page
    // policy, box and anchor as in a fit; the margins are the sheet's and
    // the layout holds them already). Null, one new page per page.
    const SheetLayout* sheets = nullptr;
};

}  // namespace vellix
