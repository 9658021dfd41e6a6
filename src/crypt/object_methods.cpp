// The one rule for which cipher covers a stream or a string of an object.
#include "crypt/object_methods.h"

#include <algorithm>
#include <vector>

#include "lex/string_bytes.h"

namespace vellix {

std::optional<std::string> dict_type(const ValueView& dict) {
    return decoded_name(dict.get("Type"));
}

CryptMethod stream_method(const ValueView& dict, const EncryptionParams& p,
                          const std::optional<std::string>& type) {
    if (type == "Metadata" && !p.encrypt_metadata) return CryptMethod::Identity;
    if (p.v >= 4) {
        const ValueView filter = dict.get("Filter");
        const auto first = decoded_name(filter.is_array() ? filter.at(0) : filter);
        if (first == "Crypt") {
            // Its /DecodeParms (the first, for an array) names the filter;
            // without a name it is the identity filter.
            const ValueView parms = dict.get("DecodeParms");
            const auto name = decoded_name((parms.is_array() ? parms.at(0) : parms).get("Name"));
            const CryptMethod* m = find_crypt_filter(p, name.value_or("Identity"));
            return m ? *m : CryptMethod::Identity;
        }
    }
    if (type == "EmbeddedFile") return p.embedded_files;
    return p.streams;
}

bool object_streams_keep_strings_protected(const EncryptionParams& p) {
    return p.strings == CryptMethod::Identity || p.streams != CryptMethod::Identity;
}

namespace {

struct Edit {
    std::int64_t from, to;
    std::string with;
};

// The edit that takes the first element out of entry's value: the whole
// entry when the value is not an array or holds one element at most.
Edit drop_first(const ValueView::Entry& entry) {
    const ValueView v = entry.value;
    if (!v.is_array() || v.size() <= 1) return {entry.key.span().from, v.span().to, ""};
    return {v.at(0).span().from, v.at(1).span().from, ""};
}

}  // namespace

std::string without_crypt_filter(std::string_view dict_text) {
    std::string out(dict_text);
    // Most dictionaries name no crypt filter: no parse for them.
    if (dict_text.find("Crypt") == std::string_view::npos &&
        dict_text.find('#') == std::string_view::npos)
        return out;
    ValueTree tree;
    const Bytes b(reinterpret_cast<const std::uint8_t*>(dict_text.data()), dict_text.size());
    if (!tree.parse(b, 0, static_cast<std::int64_t>(dict_text.size())).ok()) return out;
    const ValueView dict = tree.root();
    if (!dict.is_dict()) return out;
    std::optional<ValueView::Entry> filter, parms;
    for (const ValueView::Entry& e : dict.entries()) {
        if (e.name() == "Filter" && !filter) filter = e;
        if (e.name() == "DecodeParms" && !parms) parms = e;
    }
    if (!filter) return out;
    const ValueView first = filter->value.is_array() ? filter->value.at(0) : filter->value;
    if (decoded_name(first) != "Crypt") return out;
    // The identity filter encrypts nothing and needs no encryption
    // dictionary: it stays, keeping its data plain if the output is
    // encrypted again.
    const ValueView p = parms ? parms->value : ValueView();
    const auto name = decoded_name((p.is_array() ? p.at(0) : p).get("Name"));
    if (name.value_or("Identity") == "Identity") return out;
    std::vector<Edit> edits = {drop_first(*filter)};
    if (parms) edits.push_back(drop_first(*parms));
    // Later edits first, so that earlier positions stay where they were.
    std::sort(edits.begin(), edits.end(),
              [](const Edit& x, const Edit& y) { return x.from > y.from; });
    for (const Edit& e : edits)
        out.replace(static_cast<std::size_t>(e.from), static_cast<std::size_t>(e.to - e.from),
                    e.with);
    return out;
}

std::vector<std::int64_t> signature_contents(const ValueView& body, std::int64_t base) {
    std::vector<std::int64_t> out;
    // Most objects hold no signature: no walk for them.
    if (body.text().find("ByteRange") == std::string_view::npos) return out;
    std::vector<ValueView> open = {body};
    while (!open.empty()) {
        const ValueView v = open.back();
        open.pop_back();
        if (v.is_array()) {
            for (const ValueView item : v.items())
                if (item.is_dict() || item.is_array()) open.push_back(item);
            continue;
        }
        if (!v.is_dict()) continue;
        const auto type = dict_type(v);
        const ValueView contents = v.get("Contents");
        if ((type == "Sig" || type == "DocTimeStamp") && v.get("ByteRange") &&
            contents.is(ValueKind::String))
            out.push_back(contents.span().from - base);
        for (const ValueView::Entry& e : v.entries())
            if (e.value.is_dict() || e.value.is_array()) open.push_back(e.value);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vellix
