// Where an object's text lies, for the writer: a member's body, a file
// object's body between "N G obj" and endobj, a stream's dictionary and data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lex/bytes.h"
#include "lex/span.h"
#include "load/doc.h"
#include "write/ref_scan.h"

namespace vellix {

// The body of a non-stream object: the one value of a member's text, or of a
// file object's bytes between "N G obj" and endobj. Empty when there is none.
TextSpan object_body(const PdfDoc& doc, const ObjEntry& e);

// object_body when its value is complete, for text copied into the output:
// empty when a dictionary or array in it does not close within the body.
TextSpan complete_body(const PdfDoc& doc, const ObjEntry& e);

// A file stream's dictionary, "<<" to its ">>"; empty when it does not close
// before the stream keyword.
TextSpan stream_dict(const PdfDoc& doc, const ObjEntry& e);

// A file stream's stored data; empty when its extent is unusable.
Bytes stream_data(const PdfDoc& doc, const ObjEntry& e);

// The dictionary an object stands for: a member's first dictionary, a file
// object's dictionary at dict_off. Empty when there is none.
TextSpan object_dict(const PdfDoc& doc, const ObjEntry& e);

}  // namespace vellix
