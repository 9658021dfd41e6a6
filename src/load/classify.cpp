// obj_type and obj_rotate_own: what an object's own dictionary says it is,
// and its own /Rotate.
#include "load/classify.h"

#include "lex/dict.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/object_text.h"

namespace vellix {

// The letter-or-digit test is the plain one: /Page+ is a page too.
ObjType type_of_value(std::string_view v) {
    if (v.substr(0, 5) != "/Page") return ObjType::Other;
    const auto ends_at = [&](std::size_t i) {
        return i == v.size() || !is_alnum(static_cast<std::uint8_t>(v[i]));
    };
    if (ends_at(5)) return ObjType::Page;
    return v[5] == 's' && ends_at(6) ? ObjType::Pages : ObjType::Other;
}

ObjType obj_type(const PdfDoc& doc, const ObjEntry& e) {
    ValueTree scratch;
    return type_of_value(own_entry_span(dict_range(doc, e), "Type", scratch).view());
}

std::optional<std::int64_t> turn_of_value(const TextSpan& rotate_value) {
    const auto v = leading_integer(rotate_value);
    if (!v || (*v < 0 && *v % 90 != 0)) return std::nullopt;
    return ((*v % 360) + 360) % 360;
}

std::optional<std::int64_t> obj_rotate_own(const PdfDoc& doc, const ObjEntry& e) {
    ValueTree scratch;
    return turn_of_value(own_entry_span(dict_range(doc, e), "Rotate", scratch));
}

}  // namespace vellix
