// The one rule for which cipher covers a stream or a string of an object.
#include "crypt/object_methods.h"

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

std::string_view signature_plain_key(const ValueView& body) {
    const auto type = dict_type(body);
    if ((type == "Sig" || type == "DocTimeStamp") && body.get("ByteRange")) return "Contents";
    return {};
}

}  // namespace vellix
