// What the command may ask of the writer beyond the seven calls. Every field's
// default is the calls' own behaviour, so a default ScaleOptions writes what
// they write, byte for byte. Each feature adds its fields in a block of its own.
#pragma once

namespace vellix {

struct ScaleOptions {
    // Fields are added by the features that need them (page policy, kept
    // document parts, compact output, encryption).

    // Compact output: a page's one content stream keeps its stored bytes and
    // filters, a content array is joined and Flate-compressed, and the
    // non-stream objects go into object streams indexed by a cross-reference
    // stream (a PDF 1.5 file). Off, content is stored decoded and the file
    // has a classic cross-reference table.
    bool compact = false;
};

}  // namespace vellix
