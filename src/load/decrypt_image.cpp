// The decrypting pre-pass: the raw image is scanned like any file, the
// trailer's /Encrypt and /ID are read, the key is found, and every object
// chosen by number is written again with its strings and stream decrypted,
// followed by a fresh cross-reference table and a trailer without /Encrypt.
// Cross-reference streams are left out (the new table replaces them) and so
// is the encryption dictionary.
#include "load/decrypt_image.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "crypt/body_strings.h"
#include "crypt/object_methods.h"
#include "crypt/rewritten_objects.h"
#include "crypt/standard_keys.h"
#include "lex/dict.h"
#include "lex/string_bytes.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/keyword_index.h"
#include "load/limits.h"
#include "load/steps.h"
#include "load/xref_chain.h"

namespace vellix {
namespace {

using ByteVec = std::vector<std::uint8_t>;

// The trailer facts about encryption: where the encryption dictionary is and
// what the /ID strings say.
struct EncryptRef {
    std::int64_t dict_pos = -1;  // "<<" of a direct encryption dictionary
    std::int64_t obj_num = -1;   // or the object that holds it
    ByteVec id0, id1;
    std::string_view info;  // the trailer's /Info reference as written, or empty
};

// The dictionary that holds position t: the later of the last trailer
// keyword's dictionary before t and the file object whose dictionary spans t.
std::int64_t dict_holding(const PdfDoc& doc, const KeywordIndex& trailers, std::int64_t t) {
    const Bytes b = doc.image();
    std::int64_t best = -1;
    const auto& tp = trailers.positions();
    auto it = std::lower_bound(tp.begin(), tp.end(), t);
    if (it != tp.begin()) {
        const std::int64_t d = skip_ws(b, *std::prev(it) + 7, doc.len);
        if (d < t && dict_end_at(b, d) > t) best = d;
    }
    std::int64_t obj_dict = -1;  // the nearest object dictionary opened before t
    for (const ObjEntry& e : doc.objs)
        if (e.dict_off >= 0 && e.dict_off < t) obj_dict = std::max(obj_dict, e.dict_off);
    if (obj_dict > best && dict_end_at(b, obj_dict) > t) best = obj_dict;
    return best;
}

// Calls fn(d, dict, trailers) for the dictionaries that hold the newest few
// "/Encrypt" names, newest first, until fn returns true; d is where dict
// starts. Only a few are tried: each try walks the object list.
template <class Fn>
void newest_encrypt_dicts(const PdfDoc& doc, Fn fn) {
    const Bytes b = doc.image();
    const KeywordIndex names = KeywordIndex::of_name(b, "Encrypt");
    const auto& pos = names.positions();
    if (pos.empty()) return;
    const KeywordIndex trailers = KeywordIndex::of_keyword(b, "trailer");
    int tries = 0;
    ValueTree tree;
    for (auto it = pos.rbegin(); it != pos.rend() && tries < kMaxXrefChain; ++it, ++tries) {
        const std::int64_t d = dict_holding(doc, trailers, *it);
        if (d < 0 || tree.parse(b, d, doc.len).status == ParseStatus::None) continue;
        if (fn(d, tree.root(), trailers)) return;
    }
}

// What a trailer (or cross-reference stream) dictionary says of the
// encryption, when its /Encrypt has a usable value.
std::optional<EncryptRef> encrypt_ref_of(const ValueView& trailer) {
    const ValueView v = trailer.get("Encrypt");
    EncryptRef r;
    if (const auto ref = v.ref()) {
        r.obj_num = ref->num;
    } else if (v.is_dict()) {
        r.dict_pos = v.span().from;
    } else {
        return std::nullopt;
    }
    // The second string is read only after a first one.
    const ValueView ids = trailer.get("ID");
    if (auto id0 = string_bytes(ids.at(0))) {
        r.id0 = std::move(*id0);
        r.id1 = string_bytes(ids.at(1)).value_or(ByteVec());
        if (r.id0.size() > kMaxEncryptionString) r.id0.clear();
        if (r.id1.size() > kMaxEncryptionString) r.id1.clear();
    }
    if (const ValueView info = trailer.get("Info"); info.ref()) r.info = info.text();
    return r;
}

// The current trailer's encryption, as the cross-reference chain reaches
// it; else the last /Encrypt with a usable value in a trailer or
// cross-reference stream dictionary: the newest section's.
std::optional<EncryptRef> find_encrypt(const PdfDoc& doc, const std::optional<XrefChain>& chain) {
    if (chain && !chain->trailer.empty()) {
        ValueTree tree;
        (void)tree.parse(chain->trailer);
        if (auto r = encrypt_ref_of(tree.root())) return r;
    }
    std::optional<EncryptRef> found;
    newest_encrypt_dicts(doc, [&](std::int64_t, const ValueView& trailer, const KeywordIndex&) {
        found = encrypt_ref_of(trailer);
        return found.has_value();
    });
    return found;
}

// The last entry of each object number, in file order.
std::vector<const ObjEntry*> chosen_objects(const PdfDoc& doc) {
    std::vector<const ObjEntry*> list;
    list.reserve(doc.objs.size());
    for (const ObjEntry& e : doc.objs)
        if (e.num <= kMaxObjNum) list.push_back(&e);
    std::stable_sort(list.begin(), list.end(),
                     [](const ObjEntry* a, const ObjEntry* b) { return a->num < b->num; });
    std::vector<const ObjEntry*> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (i + 1 == list.size() || list[i + 1]->num != list[i]->num) out.push_back(list[i]);
    std::sort(out.begin(), out.end(),
              [](const ObjEntry* a, const ObjEntry* b) { return a->hdr_off < b->hdr_off; });
    return out;
}

void put(std::string& out, Bytes b) {
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
}

class PlainWriter {
  public:
    PlainWriter(const PdfDoc& doc, const DocSecurity& sec, std::int64_t skip_num)
        : doc_(doc), sec_(sec), skip_num_(skip_num) {}

    std::string run() {
        const Bytes b = doc_.image();
        out_.reserve(b.size() + b.size() / 8 + 1024);
        header();
        const auto objs = chosen_objects(doc_);
        for (std::size_t i = 0; i < objs.size(); ++i) {
            const std::int64_t next = i + 1 < objs.size() ? objs[i + 1]->hdr_off : doc_.len;
            object(*objs[i], next);
        }
        trailer();
        return std::move(out_);
    }

  private:
    void header() {
        const Bytes b = doc_.image();
        const std::int64_t h = find_bytes(b, 0, "%PDF-");
        std::string version = "1.7";
        if (h >= 0 && h + 8 <= doc_.len) {
            const auto v = TextSpan{b, h + 5, h + 8}.bytes();
            if (is_digit(v[0]) && v[1] == '.' && is_digit(v[2]))
                version.assign(reinterpret_cast<const char*>(v.data()), 3);
        }
        out_ += "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
    }

    void object(const ObjEntry& e, std::int64_t next) {
        const Bytes b = doc_.image();
        const auto header = e.num == skip_num_ ? std::nullopt : read_object_header(b, e.hdr_off);
        if (!header) return;
        const std::int64_t gen = header->gen, body = header->body;
        const EncryptionParams& p = sec_.cipher.params();
        const ObjectCipher& c = sec_.cipher;
        const std::int64_t num = e.num;
        const StringTransform strings = [&](Bytes in, ByteVec& o) {
            note(c.decrypt(p.strings, num, gen, in, o), num);
        };
        const std::string head = std::to_string(num) + " " + std::to_string(gen) + " obj\n";
        if (e.is_stream && e.data_off >= 0 && e.data_end >= e.data_off && e.dict_off >= 0) {
            (void)tree_.parse(b, e.dict_off, doc_.len);
            const auto type = dict_type(tree_.root());
            if (type == "XRef") return;
            note(c.decrypt(stream_method(tree_.root(), p, type), num, gen,
                           TextSpan{b, e.data_off, e.data_end}.bytes(), plain_),
                 num);
            written_.push_back({num, gen, static_cast<std::int64_t>(out_.size())});
            out_ += head;
            // The stream's own crypt filter has been applied: it leaves the
            // dictionary with the encryption it named.
            dict_text_.clear();
            rewrite_strings(TextSpan{b, body, e.stream_kw_off}.bytes(), strings,
                            static_cast<std::int64_t>(plain_.size()), dict_text_);
            out_ += without_crypt_filter(dict_text_);
            out_ += "stream\n";
            put(out_, Bytes(plain_.data(), plain_.size()));
            out_ += "\nendstream\nendobj\n";
            return;
        }
        std::int64_t end = e.endobj_off >= body ? e.endobj_off : std::max(next, body);
        end = std::min(end, doc_.len);
        written_.push_back({num, gen, static_cast<std::int64_t>(out_.size())});
        out_ += head;
        (void)tree_.parse(b, body, end);
        rewrite_strings(TextSpan{b, body, end}.bytes(), strings, -1, out_,
                        signature_contents(tree_.root(), body));
        out_ += "\nendobj\n";
    }

    void trailer() {
        const std::int64_t size = table_size(written_, 1);
        const std::int64_t xref = static_cast<std::int64_t>(out_.size());
        out_ += xref_table_text(written_, size);
        out_ += "trailer\n<< /Size " + std::to_string(size);
        // The catalog, as the last object written with its number.
        const auto root = std::find_if(written_.rbegin(), written_.rend(),
                                       [&](const auto& o) { return o.num == doc_.root_num; });
        if (root != written_.rend())
            out_ += " /Root " + std::to_string(root->num) + " " + std::to_string(root->gen) + " R";
        if (info_) out_ += " /Info " + *info_;
        out_ += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    }

    // Counts damaged AES data by kind, with the first object that held it.
    void note(AesDamage d, std::int64_t num) {
        if (d == AesDamage::None) return;
        AesCount& c = damage_[static_cast<std::size_t>(d)];
        if (c.count++ == 0) c.first = num;
    }

  public:
    // The damage found, as the report's texts.
    std::vector<std::string> damage_texts() const {
        static constexpr std::pair<AesDamage, const char*> kTexts[] = {
            {AesDamage::NoIv, "shorter than its IV, read as empty"},
            {AesDamage::PartialBlock,
             "not a whole number of blocks, its last block filled with zeros"},
            {AesDamage::BadPadding, "without valid padding, kept whole"},
        };
        std::vector<std::string> out;
        for (const auto& [d, what] : kTexts) {
            const AesCount& c = damage_[static_cast<std::size_t>(d)];
            if (c.count == 0) continue;
            out.push_back("AES data " + std::string(what) + ": " + std::to_string(c.count) +
                          (c.count == 1 ? " string or stream" : " strings or streams") +
                          " (the first in object " + std::to_string(c.first) + ")");
        }
        return out;
    }

    std::optional<std::string> info_;

  private:
    const PdfDoc& doc_;
    const DocSecurity& sec_;
    std::int64_t skip_num_;
    std::string out_;
    ByteVec plain_;
    std::string dict_text_;
    ValueTree tree_;
    std::vector<WrittenObject> written_;
    struct AesCount {
        std::int64_t count = 0;
        std::int64_t first = 0;
    };
    std::array<AesCount, 4> damage_{};  // by AesDamage
};

}  // namespace

bool names_encryption(const PdfDoc& doc) {
    const Bytes b = doc.image();
    bool named = false;
    newest_encrypt_dicts(doc, [&](std::int64_t d, const ValueView& dict,
                                  const KeywordIndex& trailers) {
        if (!dict.get("Encrypt")) return false;
        const auto& tp = trailers.positions();
        const auto t = std::lower_bound(tp.begin(), tp.end(), d);
        const bool after_trailer = t != tp.begin() && skip_ws(b, *std::prev(t) + 7, doc.len) == d;
        named = after_trailer || dict_type(dict) == "XRef";
        return named;
    });
    return named;
}

bool decrypt_image(PdfDoc& doc, const char* name, const LoadOptions& options) {
    find_objects(doc);
    prune_objects(doc);
    const Bytes b = doc.image();
    const auto chain = read_xref_chain(doc);
    // The catalog the plain image's trailer names: the current trailer's.
    if (chain && chain->root >= 0) doc.root_num = chain->root;
    const auto ref = find_encrypt(doc, chain);
    if (!ref) {
        set_error("encrypted PDF with a damaged /Encrypt entry: %s", name);
        return false;
    }
    std::int64_t dict_pos = ref->dict_pos;
    if (ref->obj_num >= 0) {
        const ObjEntry* found = nullptr;
        for (const ObjEntry& e : doc.objs)
            if (e.num == ref->obj_num && e.dict_off >= 0) found = &e;
        if (!found) {
            set_error("encrypted PDF whose encryption dictionary (object %lld) is missing: %s",
                      static_cast<long long>(ref->obj_num), name);
            return false;
        }
        dict_pos = found->dict_off;
    }
    EncryptionParams params;
    std::string message;
    ValueTree dict;
    (void)dict.parse(b, dict_pos, doc.len);  // nothing read is a damaged dictionary below
    if (!read_encryption_params(dict.root(), params, message)) {
        set_error("cannot decrypt: %s: %s", message.c_str(), name);
        return false;
    }
    params.id0 = ref->id0;
    // A password given is checked even when the empty user password would
    // open the file: who typed one expects it to be the one.
    std::optional<FileKey> key = open_with_password(params, options.password.value_or(""));
    if (!key) {
        const std::string what = describe_encryption(params);
        if (options.password)
            set_error(
                "wrong password (neither the user nor the owner password) for this "
                "encrypted PDF (%s): %s",
                what.c_str(), name);
        else
            set_error("a password is needed to open this encrypted PDF (%s): %s", what.c_str(),
                      name);
        return false;
    }
    std::vector<std::string> repairs;
    // AES-256 output needs /Perms, which many readers do without on input:
    // a missing one is made from /P, under the file key.
    if (params.r >= 5 && params.perms.size() < 16) {
        params.perms = perms_entry(params, Bytes(key->key.data(), key->key.size()));
        if (params.perms.empty()) {
            set_error("cannot decrypt: the encryption dictionary has no usable /Perms: %s", name);
            return false;
        }
        key->perms_match = true;
        repairs.emplace_back("the encryption dictionary's missing /Perms made anew from /P");
    }
    auto sec = std::make_shared<DocSecurity>(DocSecurity{
        ObjectCipher(params, std::move(key->key)), key->role, key->perms_match, ref->id1, {}});
    PlainWriter writer(doc, *sec, ref->obj_num);
    if (!ref->info.empty()) writer.info_ = std::string(ref->info);
    std::string plain = writer.run();
    for (std::string& t : writer.damage_texts()) repairs.push_back(std::move(t));
    sec->repairs = std::move(repairs);
    // The raw image goes first, so the two images are never held three times.
    doc.data = std::vector<std::uint8_t>();
    doc.data.assign(plain.begin(), plain.end());
    doc.security = std::move(sec);
    return true;
}

}  // namespace vellix
