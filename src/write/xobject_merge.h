// Adding names to the /XObject dictionary of a page's resources: where the
// page's own names are, which names they take, and the resource dictionary
// text with the added names merged in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "load/doc.h"
#include "load/object_text.h"
#include "write/ref_scan.h"

namespace vellix {

struct XObjectSlot {
    enum class Kind : int {
        NoResources,   // the page has no resource dictionary: one is made
        AddEntry,      // no /XObject entry: one goes before the dictionary's ">>"
        IntoDict,      // an inline /XObject dictionary: the names go before its ">>"
        ReplaceValue,  // /XObject by reference (or unusable): an inline merged copy replaces it
        Unusable,      // the resource dictionary never closes: nothing can be added
    };
    Kind kind = Kind::NoResources;
    TextSpan res;                   // the resource dictionary text
    std::int64_t at = -1;           // AddEntry, IntoDict: position of the ">>" to insert before
    Span value;                     // ReplaceValue: the /XObject value inside res
    TextSpan referenced;            // ReplaceValue: the dictionary the value names, or empty
    std::vector<std::string> keys;  // the names the page's /XObject dictionary has, decoded
};

// res: the page's resource dictionary text, empty when it has none.
XObjectSlot locate_xobjects(const PdfDoc& doc, const TextSpan& res);

// " /Resources <<..>>" with references rewritten by replace and entries
// (" /Name 12 0 R" ...) added to the /XObject dictionary.
std::string merged_resources(const XObjectSlot& slot, std::string_view entries,
                             const std::function<std::string(std::int64_t)>& replace);

}  // namespace vellix
