// What the command may ask of the writer beyond the seven calls. Every field's
// default is the calls' own behaviour, so a default ScaleOptions writes what
// they write, byte for byte. Each feature adds its fields in a block of its own.
#pragma once

#include "write/keep_report.h"

namespace vellix {

// What becomes of the pages' annotations: drawn into the page's picture (the
// calls' way), kept live on the new page with their geometry mapped, or left out.
enum class AnnotationMode : int { Flatten = 0, Live = 1, Drop = 2 };

struct ScaleOptions {
    // Kept document parts. With keep_document the catalog carries what the
    // reader had (destinations mapped, metadata, viewer settings, and the
    // parts below that are not turned off); without it only the pages.
    bool keep_document = false;
    AnnotationMode annotations = AnnotationMode::Flatten;
    bool keep_outlines = true;     // with keep_document
    bool keep_labels = true;       // with keep_document
    bool keep_metadata = true;     // with keep_document: /Info and /Metadata
    bool keep_attachments = true;  // with keep_document
    KeepReport* report = nullptr;  // filled in when given

    // Encryption. An input decrypted on loading (the calls never load one) is
    // written encrypted as it was, unless decrypt_output asks for plain output.
    bool decrypt_output = false;
};

}  // namespace vellix
