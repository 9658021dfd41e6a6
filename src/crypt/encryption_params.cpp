// Reading the encryption dictionary.
#include "crypt/encryption_params.h"

#include <optional>

#include "lex/string_bytes.h"

namespace vellix {
namespace {

// Each method's /CFM name and its description, in the order of CryptMethod
// (RC4's description adds the key length).
struct MethodNames {
    CryptMethod method;
    std::string_view cfm;
    const char* description;
};
// The table serves both directions: reading goes from /CFM to the method, writing and describing
// from the method to its texts. The Identity row must stay first, since names_of falls back to it.
constexpr MethodNames kMethodNames[] = {
    {CryptMethod::Identity, "None", "no cipher (identity crypt filters)"},
    {CryptMethod::RC4, "V2", "RC4"},
    {CryptMethod::AESV2, "AESV2", "AES-128"},
    {CryptMethod::AESV3, "AESV3", "AES-256"},
};

const MethodNames& names_of(CryptMethod m) {
    for (const MethodNames& n : kMethodNames)
        if (n.method == m) return n;
    return kMethodNames[0];
}

// A crypt filter's method from its /CFM; nothing for an unknown one.
std::optional<CryptMethod> method_of(std::string_view cfm) {
    // The comparison is exact, so a /CFM of "aesv2" matches nothing.
    for (const MethodNames& n : kMethodNames)
        if (n.cfm == cfm) return n.method;
    return std::nullopt;
}

// A crypt filter that names no cipher, and what it says.
struct PlainFilter {
    std::string name;
    const char* says;
};

// The /CF entries: each a direct dictionary with a /CFM. Values that are not
// direct dictionaries (references included: a filter cannot lead anywhere
// else) make the filter unknown. A filter with /CFM /None or none is the
// identity, and is listed in plain.
bool read_filters(const ValueView& dict, EncryptionParams& out, std::vector<PlainFilter>& plain,
                  std::string& message) {
    const ValueView cf = dict.get("CF");
    if (!cf) return true;
    if (!cf.is_dict()) {
        message = "the encryption dictionary's /CF is not a dictionary";
        return false;
    }
    int count = 0;
    for (const ValueView::Entry& e : cf.entries()) {
        if (count++ > 64) break;
        const auto name = decoded_name(e.key);
        if (!name || !e.value.is_dict()) continue;
        const auto cfm = decoded_name(e.value.get("CFM"));
        const auto method = method_of(cfm.value_or("None"));
        if (!method) {
            message = "crypt filter method /" + *cfm + " is not supported";
            return false;
        }
        if (*method == CryptMethod::Identity)
            plain.push_back({*name, cfm ? "names no cipher (/CFM /None)" : "has no /CFM"});
        out.filters.emplace_back(*name, *method);
    }
    return true;
}

// The method a /StmF, /StrF or /EFF name (key) stands for. A filter of the
// dictionary's own that names no cipher is refused: data it covers may be
// plain or encrypted with a cipher it does not name, and read either way it
// could come out as plain text where protection was meant.
bool filter_method(const EncryptionParams& p, const std::vector<PlainFilter>& plain,
                   std::string_view key, const std::optional<std::string>& name,
                   CryptMethod fallback, CryptMethod& out, std::string& message) {
    if (!name) {
        out = fallback;
        return true;
    }
    for (const PlainFilter& f : plain) {
        if (f.name == *name) {
            message = "crypt filter /" + f.name + " (the /" + std::string(key) + ") " + f.says +
                      "; only /V2, /AESV2 and /AESV3 filters, or /Identity, are read";
            return false;
        }
    }
    if (const CryptMethod* m = find_crypt_filter(p, *name)) {
        out = *m;
        return true;
    }
    message = "crypt filter /" + *name + " is not defined in the encryption dictionary";
    return false;
}

// False for a value that yields no string bytes or exceeds kMaxEncryptionString; out is then left
// as it was.
bool read_bytes(const ValueView& dict, std::string_view key, std::vector<std::uint8_t>& out) {
    auto s = string_bytes(dict.get(key));
    if (!s || s->size() > kMaxEncryptionString) return false;
    out = std::move(*s);
    return true;
}

}  // namespace

// The pointer leads either to a static constant or into p.filters, so it must not be used after
// that vector has changed. Identity is tested first and so cannot be redefined by a /CF entry; of
// two filters with one name the first wins.
const CryptMethod* find_crypt_filter(const EncryptionParams& p, std::string_view name) {
    static constexpr CryptMethod kIdentity = CryptMethod::Identity;
    if (name == "Identity") return &kIdentity;
    for (const auto& f : p.filters)
        if (f.first == name) return &f.second;
    return nullptr;
}

bool read_encryption_params(const ValueView& dict, EncryptionParams& out, std::string& message) {
    out = EncryptionParams{};
    if (!dict.get("Filter") && !dict.get("V")) {
        message = "the encryption dictionary is damaged";
        return false;
    }
    const auto filter = decoded_name(dict.get("Filter"));
    if (!filter) {
        message = "the encryption dictionary names no security handler";
        return false;
    }
    if (*filter != "Standard") {
        message = "security handler /" + *filter +
                  " is not supported (only the standard password handler is)";
        return false;
    }
    const ValueView v = dict.get("V");
    const auto vv = v ? v.integer() : std::optional<std::int64_t>(0);
    const std::int64_t rv = dict.get("R").integer().value_or(-1);
    if (!vv || (*vv != 1 && *vv != 2 && *vv != 4 && *vv != 5)) {
        message = "encryption algorithm /V " + (vv ? std::to_string(*vv) : std::string("?")) +
                  " is not supported";
        return false;
    }
    out.v = static_cast<int>(*vv);
    const bool r_fits =
        rv >= 2 && rv <= 6 && (out.v == 5 ? rv >= 5 : rv <= 4 && (out.v != 4 || rv == 4));
    if (!r_fits) {
        message = "standard security handler revision /R " +
                  (rv >= 0 ? std::to_string(rv) : std::string("?")) + " does not fit /V " +
                  std::to_string(out.v);
        return false;
    }
    out.r = static_cast<int>(rv);

    const auto pv = dict.get("P").integer();
    if (!pv) {
        message = "the encryption dictionary has no usable /P";
        return false;
    }
    // Some writers store /P unsigned; only the low 32 bits count.
    out.p = static_cast<std::int32_t>(static_cast<std::uint32_t>(*pv & 0xFFFFFFFF));

    const std::size_t hash_len = out.r >= 5 ? 48 : 32;
    if (!read_bytes(dict, "O", out.o) || !read_bytes(dict, "U", out.u) || out.o.size() < hash_len ||
        out.u.size() < hash_len) {
        message = "the encryption dictionary's /O or /U is missing or too short";
        return false;
    }
    out.o.resize(hash_len);
    out.u.resize(hash_len);
    if (out.r >= 5) {
        if (!read_bytes(dict, "OE", out.oe) || !read_bytes(dict, "UE", out.ue) ||
            out.oe.size() < 32 || out.ue.size() < 32) {
            message = "the encryption dictionary's /OE or /UE is missing or too short";
            return false;
        }
        out.oe.resize(32);
        out.ue.resize(32);
        read_bytes(dict, "Perms", out.perms);
    }
    out.encrypt_metadata = dict.get("EncryptMetadata").boolean().value_or(true);

    if (out.v == 1) {
        out.key_bytes = 5;
    } else if (out.v == 5) {
        out.key_bytes = 32;
    } else {
        const ValueView len = dict.get("Length");
        const auto bits = len ? len.integer() : std::optional<std::int64_t>(out.v == 4 ? 128 : 40);
        if (!bits || *bits < 40 || *bits > 128 || *bits % 8 != 0) {
            message = "the encryption key length /Length " +
                      (bits ? std::to_string(*bits) : std::string("?")) +
                      " is not a multiple of 8 from 40 to 128";
            return false;
        }
        out.key_bytes = static_cast<int>(*bits / 8);
    }

    if (out.v >= 4) {
        std::vector<PlainFilter> plain;
        if (!read_filters(dict, out, plain, message)) return false;
        CryptMethod stm{}, str{}, eff{};
        const auto stmf = decoded_name(dict.get("StmF")), strf = decoded_name(dict.get("StrF")),
                   efff = decoded_name(dict.get("EFF"));
        if (!filter_method(out, plain, "StmF", stmf, CryptMethod::Identity, stm, message) ||
            !filter_method(out, plain, "StrF", strf, CryptMethod::Identity, str, message) ||
            !filter_method(out, plain, "EFF", efff, stm, eff, message))
            return false;
        out.stmf = stmf.value_or("");
        out.strf = strf.value_or("");
        out.eff = efff.value_or("");
        // AES-256 keys only go with AESV3 filters, and the others only below it.
        for (const CryptMethod m : {stm, str, eff}) {
            if (m != CryptMethod::Identity && (m == CryptMethod::AESV3) != (out.v == 5)) {
                message =
                    "the crypt filters do not fit encryption algorithm /V " + std::to_string(out.v);
                return false;
            }
        }
        // AES-128 takes a 16-byte key; with a shorter file key the object
        // keys would be 10 to 15 bytes, which no cipher accepts, and data
        // would be left unencrypted or undecrypted.
        for (const auto& [name, m] : out.filters) {
            if (m == CryptMethod::AESV2 && out.key_bytes != 16) {
                message = "crypt filter /" + name +
                          " uses AESV2, which needs a 128-bit key, not /Length " +
                          std::to_string(out.key_bytes * 8);
                return false;
            }
        }
        out.streams = stm;
        out.strings = str;
        out.embedded_files = eff;
    }
    return true;
}

std::string hex_string(const std::vector<std::uint8_t>& s) {
    std::string out;
    append_hex_string(Bytes(s.data(), s.size()), out);
    return out;
}

namespace {

// A name token, with # escapes for what cannot stand in one.
std::string name_token(std::string_view n) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "/";
    for (const char ch : n) {
        const auto c = static_cast<std::uint8_t>(ch);
        // A space, a control byte, "#", a delimiter or a byte from 0x7F up is escaped, so the name
        // "A B" becomes /A#20B. c is unsigned, which keeps c >> 4 within the 16 digits.
        if (c > 0x20 && c < 0x7F && c != '#' && !is_pdf_delim(c)) {
            out.push_back(ch);
        } else {
            out.push_back('#');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace

std::string encryption_dict_text(const EncryptionParams& p) {
    std::string s = "<< /Filter /Standard /V " + std::to_string(p.v) + " /R " + std::to_string(p.r);
    // The other two versions have fixed key lengths, and read_encryption_params does not look at
    // /Length for them.
    if (p.v == 2 || p.v == 4) s += " /Length " + std::to_string(p.key_bytes * 8);
    s += " /P " + std::to_string(p.p) + " /O " + hex_string(p.o) + " /U " + hex_string(p.u);
    if (p.r >= 5) {
        s += " /OE " + hex_string(p.oe) + " /UE " + hex_string(p.ue);
        if (!p.perms.empty()) s += " /Perms " + hex_string(p.perms);
    }
    if (!p.encrypt_metadata) s += " /EncryptMetadata false";
    if (p.v >= 4) {
        s += " /CF <<";
        for (const auto& [name, m] : p.filters) {
            // Unlike the /Length of the whole dictionary, this one is given in bytes: 16 for
            // AESV2, not 128.
            const int len = m == CryptMethod::AESV3   ? 32
                            : m == CryptMethod::AESV2 ? 16
                                                      : p.key_bytes;
            s += " " + name_token(name) + " << /CFM /" + std::string(names_of(m).cfm) +
                 " /AuthEvent /DocOpen /Length " + std::to_string(len) + " >>";
        }
        s += " >>";
        // An empty name means the key was absent, so it is left out again and the same fallback
        // applies when the text is read back.
        if (!p.stmf.empty()) s += " /StmF " + name_token(p.stmf);
        if (!p.strf.empty()) s += " /StrF " + name_token(p.strf);
        if (!p.eff.empty()) s += " /EFF " + name_token(p.eff);
    }
    return s + " >>";
}

std::string describe_encryption(const EncryptionParams& p) {
    // Streams decide the description; strings stand in when streams are not encrypted. If neither
    // is, the Identity text results. RC4 with a 16-byte key at revision 4 reads "RC4 128-bit
    // (R4)".
    const CryptMethod m = p.streams != CryptMethod::Identity ? p.streams : p.strings;
    std::string method = names_of(m).description;
    if (m == CryptMethod::RC4) method += " " + std::to_string(p.key_bytes * 8) + "-bit";
    return method + " (R" + std::to_string(p.r) + ")";
}

std::string describe_permissions(const EncryptionParams& p) {
    struct Bit {
        // Counted from 1 at the low end, as the PDF standard numbers the /P bits, hence the shift
        // by bit - 1 below.
        int bit;
        const char* word;
        // The first revision that gives the bit a meaning; under an older one the bit is passed
        // over even when set.
        int min_r;
    };
    static constexpr Bit kBits[] = {
        {3, "print", 2},      {4, "modify", 2},
        {5, "copy", 2},       {6, "annotate", 2},
        {9, "fill forms", 3}, {10, "accessibility", 3},
        {11, "assemble", 3},  {12, "print high quality", 3},
    };
    const auto bits = static_cast<std::uint32_t>(p.p);
    std::string s;
    for (const Bit& b : kBits) {
        // A /P of -4 has every bit set but the lowest two: at revision 2 that gives "print,
        // modify, copy, annotate", from revision 3 on all eight words. A /P of 4 has just bit 3
        // set and gives "print".
        if (p.r < b.min_r || (bits & (1u << (b.bit - 1))) == 0) continue;
        if (!s.empty()) s += ", ";
        s += b.word;
    }
    return s.empty() ? "none" : s;
}

}  // namespace vellix
