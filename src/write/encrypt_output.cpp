// The output is scanned with the loader's own object scan, so every object
// the writer made is found however it is laid out; objects inside object
// streams are covered by encrypting the object stream, and a
// cross-reference stream is rebuilt instead of encrypted.
#include "write/encrypt_output.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/error.h"
#include "crypt/body_strings.h"
#include "crypt/encryption_params.h"
#include "crypt/object_methods.h"
#include "crypt/rewritten_objects.h"
#include "lex/dict.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/keyword_index.h"
#include "load/steps.h"
#include "write/xref_entries.h"

namespace vellix {
namespace {

using ByteVec = std::vector<std::uint8_t>;

class Encryptor {
  public:
    Encryptor(const DocSecurity& sec, const PdfDoc& plain, ByteBuf& out)
        : sec_(sec), doc_(plain), out_(out) {}

    bool run();

  private:
    void add(std::string_view s) { out_.append(s); }
    void add(Bytes b) { out_.append(b.data(), b.size()); }
    bool object(const ObjEntry& e);
    bool trailer();

    const DocSecurity& sec_;
    const PdfDoc& doc_;
    ByteBuf& out_;
    std::int64_t trailer_dict_ = -1;
    std::int64_t xref_stream_ = -1;  // the object number of a cross-reference stream
    std::vector<WrittenObject> written_;
    std::string text_;
    ByteVec data_;
    ValueTree tree_;
};

bool Encryptor::object(const ObjEntry& e) {
    const Bytes b = doc_.image();
    const auto header = read_object_header(b, e.hdr_off);
    if (!header) return false;
    const std::int64_t num = header->num, gen = header->gen, body = header->body;
    const ObjectCipher& c = sec_.cipher;
    const EncryptionParams& params = c.params();
    std::uint64_t seq = 0;
    bool refused = false;
    const StringTransform strings = [&](Bytes in, ByteVec& o) {
        if (!c.encrypt(params.strings, num, gen, seq++, in, o)) refused = true;
    };
    text_.clear();
    if (e.is_stream) {
        if (e.dict_off < 0 || e.data_off < 0 || e.data_end < e.data_off) return false;
        (void)tree_.parse(b, e.dict_off, doc_.len);
        const auto type = dict_type(tree_.root());
        if (type == "XRef") {
            xref_stream_ = num;
            trailer_dict_ = e.dict_off;
            return true;
        }
        if (!c.encrypt(stream_method(tree_.root(), params, type), num, gen, seq++,
                       TextSpan{b, e.data_off, e.data_end}.bytes(), data_))
            return false;
        rewrite_strings(TextSpan{b, body, e.stream_kw_off}.bytes(), strings,
                        static_cast<std::int64_t>(data_.size()), text_);
        if (refused) return false;
        written_.push_back({num, gen, static_cast<std::int64_t>(out_.len())});
        add(std::to_string(num) + " " + std::to_string(gen) + " obj\n");
        add(text_);
        add("stream\n");
        add(Bytes(data_.data(), data_.size()));
        add("\nendstream\nendobj\n");
        return true;
    }
    // A signature's /Contents stays as it is, as in the input.
    (void)tree_.parse(b, body, e.endobj_off);
    rewrite_strings(TextSpan{b, body, e.endobj_off}.bytes(), strings, -1, text_,
                    signature_plain_key(tree_.root()));
    if (refused) return false;
    written_.push_back({num, gen, static_cast<std::int64_t>(out_.len())});
    add(std::to_string(num) + " " + std::to_string(gen) + " obj\n");
    add(text_);
    add("endobj\n");
    return true;
}

bool Encryptor::run() {
    const Bytes b = doc_.image();
    // The header, with the version the cipher needs, or the image's own when
    // that is higher (compact output's object streams need 1.5).
    const int v = sec_.cipher.params().v;
    char minor = v == 5 ? '7' : v == 4 ? '6' : '4';
    if (b.size() > 7 && std::string_view(reinterpret_cast<const char*>(b.data()), 7) == "%PDF-1." &&
        b[7] > static_cast<std::uint8_t>(minor) && b[7] <= '7')
        minor = static_cast<char>(b[7]);
    add(std::string("%PDF-1.") + minor + "\n");
    add("%\xE2\xE3\xCF\xD3\n");
    std::vector<const ObjEntry*> objs;
    for (const ObjEntry& e : doc_.objs) objs.push_back(&e);
    std::sort(objs.begin(), objs.end(),
              [](const ObjEntry* x, const ObjEntry* y) { return x->hdr_off < y->hdr_off; });
    for (const ObjEntry* e : objs)
        if (e->endobj_off < 0 || !object(*e)) return false;
    if (trailer_dict_ < 0) {
        const KeywordIndex trailers = KeywordIndex::of_keyword(b, "trailer");
        if (trailers.positions().empty()) return false;
        trailer_dict_ = skip_ws(b, trailers.positions().back() + 7, doc_.len);
    }
    return trailer() && !out_.failed();
}

bool Encryptor::trailer() {
    const Bytes b = doc_.image();
    const std::int64_t enc_num = table_size(written_, xref_stream_ + 1);
    written_.push_back({enc_num, 0, static_cast<std::int64_t>(out_.len())});
    add(std::to_string(enc_num) + " 0 obj\n");
    add(encryption_dict_text(sec_.cipher.params()));
    add("\nendobj\n");
    std::int64_t size = enc_num + 1;

    std::string keys;
    (void)tree_.parse(b, trailer_dict_, doc_.len);
    for (const char* k : {"Root", "Info"})
        if (const ValueView val = tree_.root().get(k))
            keys += std::string(" /") + k + " " + std::string(val.text());
    const ByteVec& id0 = sec_.cipher.params().id0;
    keys += " /Encrypt " + std::to_string(enc_num) + " 0 R /ID [" + hex_string(id0) + " " +
            hex_string(sec_.id1.empty() ? id0 : sec_.id1) + "]";

    if (xref_stream_ < 0) {
        const auto xref = static_cast<std::int64_t>(out_.len());
        add(xref_table_text(written_, size));
        add("trailer\n<< /Size " + std::to_string(size) + keys + " >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n");
        return true;
    }
    // The new cross-reference stream: the compressed entries as the old
    // stream gave them, the file entries at their new offsets.
    std::vector<XrefRow> entries;
    if (!read_xref_entries(doc_, xref_stream_, entries)) return false;
    size = std::max(size, xref_stream_ + 1);
    entries.resize(static_cast<std::size_t>(
        std::max<std::size_t>(entries.size(), static_cast<std::size_t>(size))));
    for (auto& x : entries)
        if (x.type == 1) x = XrefRow{};
    for (const WrittenObject& o : written_)
        entries[static_cast<std::size_t>(o.num)] = XrefRow{1, o.offset, o.gen};
    const auto xref = static_cast<std::int64_t>(out_.len());
    entries[static_cast<std::size_t>(xref_stream_)] = XrefRow{1, xref, 0};
    const std::string data = encode_xref_entries(entries);
    add(std::to_string(xref_stream_) + " 0 obj\n<< /Type /XRef /Size " +
        std::to_string(entries.size()) + " /W [1 8 4]" + keys + " /Length " +
        std::to_string(data.size()) + " >>\nstream\n");
    add(data);
    add("\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    return true;
}

}  // namespace

bool encrypt_output(const DocSecurity& security, ByteBuf& out) {
    PdfDoc plain;
    plain.data.assign(out.data(), out.data() + out.len());
    plain.len = static_cast<std::int64_t>(plain.data.size());
    find_objects(plain);
    prune_objects(plain);
    ByteBuf enc(out.limit());
    if (!Encryptor(security, plain, enc).run()) {
        if (enc.failed())
            set_error(ErrorKind::limit, kOutputTooLarge, "failed to build output");
        else
            set_error(ErrorKind::internal, "failed to encrypt the output");
        return false;
    }
    out = std::move(enc);
    return true;
}

}  // namespace vellix
