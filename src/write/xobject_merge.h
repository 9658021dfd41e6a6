// Adding names to the /XObject (or /Properties) dictionary of a page's
// resources: where the page's own names are, which names they take, and the
// resource dictionary text with the added names merged in.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lex/span.h"
#include "write/obj_cache.h"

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
    TextSpan value;                 // ReplaceValue: the /XObject value inside res
    TextSpan referenced;            // ReplaceValue: the dictionary the value names, or empty
    std::vector<std::string> keys;  // the names the page's /XObject dictionary has, decoded
};

// res: the page's resource dictionary text, empty when it has none; key: the
// name of the dictionary the names go into ("XObject", "Properties").
XObjectSlot locate_subdict(ObjCache& cache, const TextSpan& res, std::string_view key);

inline XObjectSlot locate_xobjects(ObjCache& cache, const TextSpan& res) {
    return locate_subdict(cache, res, "XObject");
}

// Entries (" /Name 12 0 R" ...) for the dictionary named key, at the slot
// located for it.
struct ResourceAddition {
    const XObjectSlot* slot;
    std::string_view key;
    std::string_view entries;
};

// " /Resources <<..>>" with references rewritten by replace and each
// addition's entries added to its dictionary. Every slot was located in the
// same resource text, and none is Unusable unless all are.
std::string merged_resources(std::span<const ResourceAddition> additions,
                             const std::function<std::string(std::int64_t)>& replace);

// The same with entries added to the /XObject dictionary only.
std::string merged_resources(const XObjectSlot& slot, std::string_view entries,
                             const std::function<std::string(std::int64_t)>& replace);

}  // namespace vellix
