// The loader's accessors of an object's text, the one place that knows where
// each part lies: the dictionary and body ranges that lookups run over, the
// end of the "N G obj" header, the body's one value, a stream's dictionary
// and data, and the dictionary an object stands for; and the integer a value
// starts with. (A dictionary's own entries: lex/dict.h; a reference at a
// position: lex/reference.h.)
#pragma once

#include <cstdint>
#include <optional>

#include "lex/bytes.h"
#include "lex/span.h"
#include "load/doc.h"

namespace vellix {

// The dictionary range: a member's whole text; for a file object from its
// '<' to the stream keyword, else to endobj, else to the end of the file.
// Empty for an object with no range (a file object whose body is not a
// dictionary): searches in it find nothing.
TextSpan dict_range(const PdfDoc& doc, const ObjEntry& e);

// The body range: like the dictionary range, but a stream's runs on through
// its data to endobj.
TextSpan body_range(const PdfDoc& doc, const ObjEntry& e);

// Just past "N G obj" and the white-space after it (N alone, or N G, where the
// rest is missing) for a file object; -1 for a member or a header that does
// not start with a number.
std::int64_t header_end(const PdfDoc& doc, const ObjEntry& e);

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

// The integer a value starts with, as the loader reads counts, offsets and
// turns: an optional '-' and digits, whatever follows them ("90.0" is 90,
// "12 0 R" is 12); nothing when the value does not start so.
std::optional<std::int64_t> leading_integer(const TextSpan& value);

}  // namespace vellix
