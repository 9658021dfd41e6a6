// obj_type and obj_rotate_own: what an object's own dictionary says it is,
// and its own /Rotate.
#include "load/classify.h"

#include <string_view>

#include "lex/tokens.h"
#include "load/object_text.h"

namespace vellix {
namespace {

// The letter-or-digit test is the plain one: /Page+ is a page too.
ObjType type_named(std::string_view v) {
    if (v.substr(0, 5) != "/Page") return ObjType::Other;
    const auto ends_at = [&](std::size_t i) {
        return i == v.size() || !is_alnum(static_cast<std::uint8_t>(v[i]));
    };
    if (ends_at(5)) return ObjType::Page;
    return v[5] == 's' && ends_at(6) ? ObjType::Pages : ObjType::Other;
}

std::optional<std::int64_t> turn_of(const TextSpan& value) {
    const auto v = leading_integer(value);
    if (!v || (*v < 0 && *v % 90 != 0)) return std::nullopt;
    return ((*v % 360) + 360) % 360;
}

}  // namespace

ObjType dict_type(const ValueView& dict) {
    return type_named(dict.get("Type").text());
}

ObjType obj_type(const PdfDoc& doc, const ObjEntry& e) {
    ValueTree tree;
    return type_named(own_entry(dict_range(doc, e), "Type", tree).text());
}

std::optional<std::int64_t> dict_rotate(const ValueView& dict) {
    return turn_of(dict.get("Rotate").span());
}

std::optional<std::int64_t> obj_rotate_own(const PdfDoc& doc, const ObjEntry& e) {
    ValueTree tree;
    return turn_of(own_entry(dict_range(doc, e), "Rotate", tree).span());
}

}  // namespace vellix
