// The one rule for which cipher covers a stream or a string of an object.
#include "crypt/object_methods.h"

#include "lex/direct_value.h"

namespace vellix {

std::optional<std::string> dict_type(Bytes b, std::int64_t dict) {
    const auto v = dict_value(b, dict, "Type");
    return v ? value_name(*v) : std::nullopt;
}

CryptMethod stream_method(Bytes b, std::int64_t dict, const EncryptionParams& p,
                          const std::optional<std::string>& type) {
    if (type == "Metadata" && !p.encrypt_metadata) return CryptMethod::Identity;
    if (p.v >= 4) {
        const auto filter = dict_value(b, dict, "Filter");
        std::optional<std::string> first;
        if (filter && !filter->empty() && (*filter)[0] == '[') {
            const Bytes f = *filter;
            const std::int64_t s = skip_ws_comments(f, 1);
            const std::int64_t t = skip_value(f, s);
            if (t > s)
                first = value_name(
                    f.subspan(static_cast<std::size_t>(s), static_cast<std::size_t>(t - s)));
        } else if (filter) {
            first = value_name(*filter);
        }
        if (first == "Crypt") {
            // Its /DecodeParms (the first, for an array) names the filter;
            // without a name it is the identity filter.
            std::optional<std::string> name;
            if (auto parms = dict_value(b, dict, "DecodeParms")) {
                std::int64_t at = static_cast<std::int64_t>(parms->data() - b.data());
                if ((*parms)[0] == '[') at = skip_ws_comments(b, at + 1);
                if (const auto n = dict_value(b, at, "Name")) name = value_name(*n);
            }
            const CryptMethod* m = find_crypt_filter(p, name.value_or("Identity"));
            return m ? *m : CryptMethod::Identity;
        }
    }
    if (type == "EmbeddedFile") return p.embedded_files;
    return p.streams;
}

std::string_view signature_plain_key(Bytes b, std::int64_t body) {
    const std::int64_t d = skip_ws_comments(b, body);
    const auto type = dict_type(b, d);
    if ((type == "Sig" || type == "DocTimeStamp") && dict_value(b, d, "ByteRange"))
        return "Contents";
    return {};
}

}  // namespace vellix
