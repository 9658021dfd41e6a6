// Reading the encryption dictionary.
#include "crypt/encryption_params.h"

#include <optional>

#include "lex/direct_value.h"

namespace vellix {
namespace {

// A crypt filter's method from its /CFM; nothing for an unknown one.
std::optional<CryptMethod> method_of(std::string_view cfm) {
    if (cfm == "V2") return CryptMethod::RC4;
    if (cfm == "AESV2") return CryptMethod::AESV2;
    if (cfm == "AESV3") return CryptMethod::AESV3;
    if (cfm == "None") return CryptMethod::Identity;
    return std::nullopt;
}

std::optional<std::string> name_of(Bytes b, std::int64_t pos, std::string_view key) {
    const auto v = dict_value(b, pos, key);
    return v ? value_name(*v) : std::nullopt;
}

std::int64_t offset_in(Bytes outer, Bytes inner) {
    return static_cast<std::int64_t>(inner.data() - outer.data());
}

// The /CF entries: each a direct dictionary with a /CFM. Values that are not
// direct dictionaries (references included: a filter cannot lead anywhere
// else) make the filter unknown.
bool read_filters(Bytes b, std::int64_t pos, EncryptionParams& out, std::string& message) {
    const auto cf = dict_value(b, pos, "CF");
    if (!cf) return true;
    if (cf->size() < 2 || (*cf)[0] != '<' || (*cf)[1] != '<') {
        message = "the encryption dictionary's /CF is not a dictionary";
        return false;
    }
    const std::int64_t n = ssize(b);
    std::int64_t i = offset_in(b, *cf) + 2;
    for (int count = 0;; ++count) {
        i = skip_ws_comments(b, i);
        if (i >= n || b[static_cast<std::size_t>(i)] != '/') break;
        const std::int64_t key_end = skip_value(b, i);
        const std::int64_t v_start = skip_ws_comments(b, key_end);
        const std::int64_t v_end = skip_value(b, v_start);
        if (key_end < 0 || v_end < 0 || count > 64) break;
        const auto name = value_name(
            b.subspan(static_cast<std::size_t>(i), static_cast<std::size_t>(key_end - i)));
        if (name && v_start + 1 < n && b[static_cast<std::size_t>(v_start)] == '<' &&
            b[static_cast<std::size_t>(v_start + 1)] == '<') {
            const auto cfm = name_of(b, v_start, "CFM");
            const auto method = method_of(cfm.value_or("None"));
            if (!method) {
                message = "crypt filter method /" + *cfm + " is not supported";
                return false;
            }
            out.filters.emplace_back(*name, *method);
        }
        i = v_end;
    }
    return true;
}

// The method a /StmF, /StrF or /EFF name stands for.
bool filter_method(const EncryptionParams& p, const std::optional<std::string>& name,
                   CryptMethod fallback, CryptMethod& out, std::string& message) {
    if (!name) {
        out = fallback;
        return true;
    }
    if (const CryptMethod* m = find_crypt_filter(p, *name)) {
        out = *m;
        return true;
    }
    message = "crypt filter /" + *name + " is not defined in the encryption dictionary";
    return false;
}

bool read_bytes(Bytes b, std::int64_t pos, std::string_view key, std::vector<std::uint8_t>& out) {
    const auto v = dict_value(b, pos, key);
    if (!v) return false;
    auto s = value_string(*v);
    if (!s || s->size() > kMaxEncryptionString) return false;
    out = std::move(*s);
    return true;
}

}  // namespace

const CryptMethod* find_crypt_filter(const EncryptionParams& p, std::string_view name) {
    static constexpr CryptMethod kIdentity = CryptMethod::Identity;
    if (name == "Identity") return &kIdentity;
    for (const auto& f : p.filters)
        if (f.first == name) return &f.second;
    return nullptr;
}

bool read_encryption_params(Bytes b, std::int64_t pos, EncryptionParams& out,
                            std::string& message) {
    out = EncryptionParams{};
    if (!dict_value(b, pos, "Filter") && !dict_value(b, pos, "V")) {
        message = "the encryption dictionary is damaged";
        return false;
    }
    const auto filter = name_of(b, pos, "Filter");
    if (!filter) {
        message = "the encryption dictionary names no security handler";
        return false;
    }
    if (*filter != "Standard") {
        message = "security handler /" + *filter +
                  " is not supported (only the standard password handler is)";
        return false;
    }
    const auto v = dict_value(b, pos, "V");
    const auto r = dict_value(b, pos, "R");
    const auto vv = v ? value_int(*v) : std::optional<std::int64_t>(0);
    const std::int64_t rv = r ? value_int(*r).value_or(-1) : -1;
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

    const auto p = dict_value(b, pos, "P");
    const auto pv = p ? value_int(*p) : std::nullopt;
    if (!pv) {
        message = "the encryption dictionary has no usable /P";
        return false;
    }
    // Some writers store /P unsigned; only the low 32 bits count.
    out.p = static_cast<std::int32_t>(static_cast<std::uint32_t>(*pv & 0xFFFFFFFF));

    const std::size_t hash_len = out.r >= 5 ? 48 : 32;
    if (!read_bytes(b, pos, "O", out.o) || !read_bytes(b, pos, "U", out.u) ||
        out.o.size() < hash_len || out.u.size() < hash_len) {
        message = "the encryption dictionary's /O or /U is missing or too short";
        return false;
    }
    out.o.resize(hash_len);
    out.u.resize(hash_len);
    if (out.r >= 5) {
        if (!read_bytes(b, pos, "OE", out.oe) || !read_bytes(b, pos, "UE", out.ue) ||
            out.oe.size() < 32 || out.ue.size() < 32) {
            message = "the encryption dictionary's /OE or /UE is missing or too short";
            return false;
        }
        out.oe.resize(32);
        out.ue.resize(32);
        read_bytes(b, pos, "Perms", out.perms);
    }
    if (const auto em = dict_value(b, pos, "EncryptMetadata"))
        out.encrypt_metadata = value_bool(*em).value_or(true);

    if (out.v == 1) {
        out.key_bytes = 5;
    } else if (out.v == 5) {
        out.key_bytes = 32;
    } else {
        const auto len = dict_value(b, pos, "Length");
        const auto bits =
            len ? value_int(*len) : std::optional<std::int64_t>(out.v == 4 ? 128 : 40);
        if (!bits || *bits < 40 || *bits > 128 || *bits % 8 != 0) {
            message = "the encryption key length /Length " +
                      (bits ? std::to_string(*bits) : std::string("?")) +
                      " is not a multiple of 8 from 40 to 128";
            return false;
        }
        out.key_bytes = static_cast<int>(*bits / 8);
    }

    if (out.v >= 4) {
        if (!read_filters(b, pos, out, message)) return false;
        CryptMethod stm{}, str{}, eff{};
        const auto stmf = name_of(b, pos, "StmF"), strf = name_of(b, pos, "StrF"),
                   efff = name_of(b, pos, "EFF");
        if (!filter_method(out, stmf, CryptMethod::Identity, stm, message) ||
            !filter_method(out, strf, CryptMethod::Identity, str, message) ||
            !filter_method(out, efff, stm, eff, message))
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
        out.streams = stm;
        out.strings = str;
        out.embedded_files = eff;
    }
    return true;
}

std::string hex_string(const std::vector<std::uint8_t>& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "<";
    for (const std::uint8_t c : s) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out + ">";
}

namespace {

// A name token, with # escapes for what cannot stand in one.
std::string name_token(std::string_view n) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "/";
    for (const char ch : n) {
        const auto c = static_cast<std::uint8_t>(ch);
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

const char* cfm_of(CryptMethod m) {
    switch (m) {
        case CryptMethod::RC4:
            return "/V2";
        case CryptMethod::AESV2:
            return "/AESV2";
        case CryptMethod::AESV3:
            return "/AESV3";
        case CryptMethod::Identity:
            break;
    }
    return "/None";
}

}  // namespace

std::string encryption_dict_text(const EncryptionParams& p) {
    std::string s = "<< /Filter /Standard /V " + std::to_string(p.v) + " /R " + std::to_string(p.r);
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
            const int len = m == CryptMethod::AESV3   ? 32
                            : m == CryptMethod::AESV2 ? 16
                                                      : p.key_bytes;
            s += " " + name_token(name) + " << /CFM " + cfm_of(m) +
                 " /AuthEvent /DocOpen /Length " + std::to_string(len) + " >>";
        }
        s += " >>";
        if (!p.stmf.empty()) s += " /StmF " + name_token(p.stmf);
        if (!p.strf.empty()) s += " /StrF " + name_token(p.strf);
        if (!p.eff.empty()) s += " /EFF " + name_token(p.eff);
    }
    return s + " >>";
}

std::string describe_encryption(const EncryptionParams& p) {
    std::string method;
    CryptMethod m = p.streams != CryptMethod::Identity ? p.streams : p.strings;
    switch (m) {
        case CryptMethod::RC4:
            method = "RC4 " + std::to_string(p.key_bytes * 8) + "-bit";
            break;
        case CryptMethod::AESV2:
            method = "AES-128";
            break;
        case CryptMethod::AESV3:
            method = "AES-256";
            break;
        case CryptMethod::Identity:
            method = "no cipher (identity crypt filters)";
            break;
    }
    return method + " (R" + std::to_string(p.r) + ")";
}

std::string describe_permissions(const EncryptionParams& p) {
    struct Bit {
        int bit;
        const char* word;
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
        if (p.r < b.min_r || (bits & (1u << (b.bit - 1))) == 0) continue;
        if (!s.empty()) s += ", ";
        s += b.word;
    }
    return s.empty() ? "none" : s;
}

}  // namespace vellix
