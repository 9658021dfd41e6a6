// Decryption on loading: the raw image is scanned like any file, the
// trailer's /Encrypt and /ID are read, the key is found, and every object
// chosen by number is decrypted with the key of its own number where it
// stands: its strings rewritten at their own widths, its stream data
// decrypted over the encrypted data (never longer). An object whose plain
// strings need more room than the encrypted ones took is held beside the
// image instead. The entries kept leave out the encryption dictionary. Only
// a file with such a string in a stream's dictionary is written again as a
// whole plain image (with a fresh cross-reference table and a trailer
// without /Encrypt).
#include "load/decrypt_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "crypt/body_strings.h"
#include "crypt/object_methods.h"
#include "crypt/rewritten_objects.h"
#include "crypt/same_width_strings.h"
#include "crypt/standard_keys.h"
#include "lex/dict.h"
#include "lex/string_bytes.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/keyword_index.h"
#include "load/limits.h"
#include "load/object_text.h"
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

// Damaged AES data counted by kind, with the first object that held it.
class DamageTally {
  public:
    void note(AesDamage d, std::int64_t num) {
        if (d == AesDamage::None) return;
        AesCount& c = damage_[static_cast<std::size_t>(d)];
        if (c.count++ == 0) c.first = num;
    }

    // The damage found, as the report's texts.
    std::vector<std::string> texts() const {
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

  private:
    struct AesCount {
        std::int64_t count = 0;
        std::int64_t first = 0;
    };
    std::array<AesCount, 4> damage_{};  // by AesDamage
};

// The bytes of [from, to) of b.
std::string text_of(Bytes b, std::int64_t from, std::int64_t to) {
    return std::string(as_view(b, from, to));
}

// One object's strings decrypted once when its text is walked twice (at the
// strings' own widths, then written wider): the second walk meets the same
// encrypted strings in the same order and reuses their plain bytes, so damage
// is counted once. A string that differs from the one met first in its place
// is decrypted afresh.
class StringMemo {
  public:
    explicit StringMemo(const StringTransform& fn) : fn_(fn) {}

    StringTransform transform() {
        return [this](Bytes in, ByteVec& out) {
            if (next_ < seen_.size() && std::ranges::equal(seen_[next_].in, in)) {
                out = seen_[next_++].out;
                return;
            }
            fn_(in, out);
            if (next_ == seen_.size()) seen_.push_back({ByteVec(in.begin(), in.end()), out});
            ++next_;
        };
    }
    void restart() { next_ = 0; }

  private:
    struct Seen {
        ByteVec in, out;
    };
    const StringTransform& fn_;
    std::vector<Seen> seen_;
    std::size_t next_ = 0;
};

// Decryption where the objects stand. plan() reads every chosen object and
// works out its plain text, changing nothing; apply() writes the texts over
// the image, decrypts each stream's data over its encrypted data and leaves
// the entries kept in doc.objs.
class InPlaceDecryptor {
  public:
    InPlaceDecryptor(PdfDoc& doc, const DocSecurity& sec, std::int64_t skip_num,
                     DamageTally& damage)
        : doc_(doc), sec_(sec), skip_num_(skip_num), damage_(damage) {}

    // False when a plain string of a stream's dictionary does not fit where
    // its encrypted one stood.
    bool plan() {
        const auto objs = chosen_objects(doc_);
        kept_.reserve(objs.size());
        for (std::size_t i = 0; i < objs.size(); ++i) {
            const std::int64_t next = i + 1 < objs.size() ? objs[i + 1]->hdr_off : doc_.len;
            if (!plan_object(*objs[i], next)) return false;
        }
        return true;
    }

    void apply() {
        std::uint8_t* img = doc_.data.writable_data();
        for (const Edit& e : edits_) std::memcpy(img + e.at, e.text.data(), e.text.size());
        std::vector<std::uint8_t> plain;
        for (const Stream& s : streams_) {
            ObjEntry& e = kept_[s.entry];
            const Bytes data = TextSpan{doc_.image(), e.data_off, e.data_end}.bytes();
            damage_.note(sec_.cipher.decrypt(s.method, e.num, s.gen, data, plain), e.num);
            // Never longer than the encrypted data: RC4 keeps the length, AES
            // drops its IV and padding.
            const std::size_t n = std::min(plain.size(), data.size());
            if (n > 0)
                std::memcpy(img + e.data_off, plain.data(), n);  // empty data may have no buffer
            std::memset(img + e.data_off + n, ' ', data.size() - n);
            e.data_end = e.data_off + static_cast<std::int64_t>(n);
            std::string dict = text_of(doc_.image(), s.body, e.stream_kw_off);
            if (set_length_same_width(dict, static_cast<std::int64_t>(n)))
                std::memcpy(img + s.body, dict.data(), dict.size());
        }
        doc_.objs = std::move(kept_);
    }

  private:
    struct Edit {
        std::int64_t at = 0;
        std::string text;
    };
    struct Stream {
        std::size_t entry = 0;  // in kept_
        std::int64_t gen = 0;
        std::int64_t body = 0;  // just past "obj"
        CryptMethod method = CryptMethod::Identity;
    };

    bool plan_object(const ObjEntry& e, std::int64_t next) {
        const Bytes b = doc_.image();
        const auto header = e.num == skip_num_ ? std::nullopt : read_object_header(b, e.hdr_off);
        if (!header) return true;
        const std::int64_t gen = header->gen, body = header->body, num = e.num;
        const EncryptionParams& p = sec_.cipher.params();
        const StringTransform strings = [&](Bytes in, ByteVec& o) {
            damage_.note(sec_.cipher.decrypt(p.strings, num, gen, in, o), num);
        };
        if (e.is_stream && e.data_off >= 0 && e.data_end >= e.data_off && e.dict_off >= 0 &&
            e.stream_kw_off >= body) {
            (void)tree_.parse(b, e.dict_off, doc_.len);
            const auto type = dict_type(tree_.root());
            // Cross-reference streams are never encrypted; they stay, as in
            // a plain file read by the scan, for the trailer entries they hold.
            if (type == "XRef") {
                kept_.push_back(e);
                return true;
            }
            const CryptMethod m = stream_method(tree_.root(), p, type);
            std::string text = text_of(b, body, e.stream_kw_off);
            if (!rewrite_strings_same_width(text, strings)) return false;
            // The stream's own crypt filter is applied here: it leaves the
            // dictionary with the encryption it named.
            std::string plain_dict = without_crypt_filter(text);
            if (plain_dict.size() > text.size()) return false;
            plain_dict.append(text.size() - plain_dict.size(), ' ');
            add_edit(body, std::move(plain_dict));
            if (m != CryptMethod::Identity) streams_.push_back({kept_.size(), gen, body, m});
            kept_.push_back(e);
            return true;
        }
        std::int64_t end = e.endobj_off >= body ? e.endobj_off : std::max(next, body);
        end = std::min(end, doc_.len);
        // Only a value that names a byte range can hold a signature.
        std::vector<std::int64_t> plain_at;
        if (as_view(b, body, end).find("ByteRange") != std::string_view::npos) {
            (void)tree_.parse(b, body, end);
            plain_at = signature_contents(tree_.root(), body);
        }
        StringMemo memo(strings);
        std::string text = text_of(b, body, end);
        if (rewrite_strings_same_width(text, memo.transform(), plain_at)) {
            add_edit(body, std::move(text));
            kept_.push_back(e);
            return true;
        }
        // A plain string wider than its encrypted one: the object's plain
        // text is held beside the image, as an object stream's member is, and
        // nothing else moves.
        std::string wide;
        memo.restart();
        rewrite_strings(TextSpan{b, body, end}.bytes(), memo.transform(), -1, wide, plain_at);
        ObjEntry moved;
        moved.num = e.num;
        moved.in_objstm = true;
        moved.held = true;
        moved.text_len = ssize_of(wide);
        if (!wide.empty()) {
            std::uint8_t* at = doc_.arena.alloc(wide.size());
            std::memcpy(at, wide.data(), wide.size());
            moved.text = at;
        }
        kept_.push_back(moved);
        return true;
    }

    // Keeps text as the new bytes at at, when they differ from the image's.
    void add_edit(std::int64_t at, std::string text) {
        if (as_view(doc_.image(), at, at + ssize_of(text)) == text) return;
        edits_.push_back({at, std::move(text)});
    }

    static std::int64_t ssize_of(const std::string& s) {
        return static_cast<std::int64_t>(s.size());
    }

    PdfDoc& doc_;
    const DocSecurity& sec_;
    std::int64_t skip_num_;
    DamageTally& damage_;
    ValueTree tree_;
    std::vector<ObjEntry> kept_;
    std::vector<Edit> edits_;
    std::vector<Stream> streams_;
};

class PlainWriter {
  public:
    PlainWriter(const PdfDoc& doc, const DocSecurity& sec, std::int64_t skip_num,
                DamageTally& damage)
        : doc_(doc), sec_(sec), skip_num_(skip_num), damage_(damage) {}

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

  public:
    std::optional<std::string> info_;

  private:
    void note(AesDamage d, std::int64_t num) { damage_.note(d, num); }

    const PdfDoc& doc_;
    const DocSecurity& sec_;
    std::int64_t skip_num_;
    std::string out_;
    ByteVec plain_;
    std::string dict_text_;
    ValueTree tree_;
    std::vector<WrittenObject> written_;
    DamageTally& damage_;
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

Decrypted decrypt_image(PdfDoc& doc, const char* name, const LoadOptions& options,
                        std::vector<std::int64_t>& unended) {
    find_objects(doc);
    unended = prune_objects(doc);
    const Bytes b = doc.image();
    const auto chain = read_xref_chain(doc);
    // The catalog the plain image's trailer names: the current trailer's.
    if (chain && chain->root >= 0) doc.root_num = chain->root;
    const auto ref = find_encrypt(doc, chain);
    if (!ref) {
        set_file_error(ErrorKind::damaged, name, "encrypted PDF with a damaged /Encrypt entry");
        return Decrypted::failed;
    }
    std::int64_t dict_pos = ref->dict_pos;
    if (ref->obj_num >= 0) {
        const ObjEntry* found = nullptr;
        for (const ObjEntry& e : doc.objs)
            if (e.num == ref->obj_num && e.dict_off >= 0) found = &e;
        if (!found) {
            set_file_error(ErrorKind::damaged, name,
                           "encrypted PDF whose encryption dictionary (object %lld) is missing",
                           static_cast<long long>(ref->obj_num));
            return Decrypted::failed;
        }
        dict_pos = found->dict_off;
    }
    EncryptionParams params;
    std::string message;
    ValueTree dict;
    (void)dict.parse(b, dict_pos, doc.len);  // nothing read is a damaged dictionary below
    if (!read_encryption_params(dict.root(), params, message)) {
        set_file_error(ErrorKind::unsupported, name, "cannot decrypt: %s", message.c_str());
        return Decrypted::failed;
    }
    params.id0 = ref->id0;
    // A password given is checked even when the empty user password would
    // open the file: who typed one expects it to be the one.
    std::optional<FileKey> key = open_with_password(params, options.password.value_or(""));
    if (!key) {
        const std::string what = describe_encryption(params);
        if (options.password)
            set_file_error(ErrorKind::wrong_password, name,
                           "wrong password (neither the user nor the owner password) for this "
                           "encrypted PDF (%s)",
                           what.c_str());
        else
            set_file_error(ErrorKind::password_needed, name,
                           "a password is needed to open this encrypted PDF (%s)", what.c_str());
        return Decrypted::failed;
    }
    std::vector<std::string> repairs;
    // AES-256 output needs /Perms, which many readers do without on input:
    // a missing one is made from /P, under the file key.
    if (params.r >= 5 && params.perms.size() < 16) {
        params.perms = perms_entry(params, Bytes(key->key.data(), key->key.size()));
        if (params.perms.empty()) {
            set_file_error(ErrorKind::damaged, name,
                           "cannot decrypt: the encryption dictionary has no usable /Perms");
            return Decrypted::failed;
        }
        key->perms_match = true;
        repairs.emplace_back("the encryption dictionary's missing /Perms made anew from /P");
    }
    auto sec = std::make_shared<DocSecurity>(DocSecurity{
        ObjectCipher(params, std::move(key->key)), key->role, key->perms_match, ref->id1, {}});
    DamageTally damage;
    const std::size_t arena_before = doc.arena.blocks.size();
    InPlaceDecryptor in_place(doc, *sec, ref->obj_num, damage);
    const bool fits = in_place.plan();
    if (fits) {
        in_place.apply();
        // The catalog named, when its object is among those kept.
        if (!std::any_of(doc.objs.begin(), doc.objs.end(),
                         [&](const ObjEntry& e) { return e.num == doc.root_num; }))
            doc.root_num = -1;
        doc.encrypted = false;
        // The current trailer's /Info, as a copied image's trailer names it.
        const Bytes info(reinterpret_cast<const std::uint8_t*>(ref->info.data()), ref->info.size());
        doc.info_num = leading_integer(TextSpan{info, 0, ssize(info)}).value_or(-1);
    } else {
        damage = DamageTally();
        doc.arena.blocks.resize(arena_before);  // objects moved by the plan that gave up
        PlainWriter writer(doc, *sec, ref->obj_num, damage);
        if (!ref->info.empty()) writer.info_ = std::string(ref->info);
        std::string plain = writer.run();
        // The raw image goes first, so the two images are never held three times.
        doc.data = std::vector<std::uint8_t>();
        doc.data.assign(plain.begin(), plain.end());
    }
    for (std::string& t : damage.texts()) repairs.push_back(std::move(t));
    sec->repairs = std::move(repairs);
    doc.security = std::move(sec);
    return fits ? Decrypted::in_place : Decrypted::copied;
}

}  // namespace vellix
