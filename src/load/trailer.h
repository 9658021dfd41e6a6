// The loaded document's trailer entries, for what is written from them
// (/Info, /ID): the loader itself reads /Root, /Encrypt and /Prev as it
// follows the cross-reference chain (xref_trailer.cpp).
#pragma once

#include <string_view>

#include "lex/span.h"
#include "load/doc.h"

namespace vellix {

// The value of key in the newest trailer (a classic one, or a cross-reference
// stream's) that names it; empty when none does.
TextSpan find_trailer_entry(const PdfDoc& doc, std::string_view key);

}  // namespace vellix
