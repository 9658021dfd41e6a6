// The output's objects are read where the writer says it put them, each
// measured from what stands there and checked to be the object named, so
// that text inside an object (a string holding "5 0 obj", say) is never
// taken for one; objects inside object streams are covered by encrypting
// the object stream, and a cross-reference stream is rebuilt instead of
// encrypted.
#include "write/encrypt_output.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/error.h"
#include "crypt/body_strings.h"
#include "crypt/encryption_params.h"
#include "crypt/object_methods.h"
#include "crypt/rewritten_objects.h"
#include "lex/token.h"
#include "lex/tokens.h"
#include "lex/value.h"
#include "load/doc.h"
#include "write/xref_entries.h"

namespace vellix {
namespace {

using ByteVec = std::vector<std::uint8_t>;

// The object the writer put at [from, to) as number num, its extents
// measured from its own text; nothing when what stands there is not that
// object whole (its header, a stream's direct /Length reaching no further
// than its endstream, endobj).
std::optional<ObjEntry> place_object(Bytes b, std::int64_t num, std::int64_t from, std::int64_t to,
                                     ValueTree& tree) {
    const auto header = read_object_header(b, from);
    if (!header || header->num != num) return std::nullopt;
    // The writer ends every object with endobj: the last one in its range is it.
    const std::size_t last = as_view(b, header->body, to).rfind("endobj");
    if (last == std::string_view::npos) return std::nullopt;
    ObjEntry e;
    e.num = num;
    e.hdr_off = from;
    e.endobj_off = header->body + static_cast<std::int64_t>(last);
    const std::int64_t v = skip_ws(b, header->body, e.endobj_off);
    if (e.endobj_off - v < 2 || b[static_cast<std::size_t>(v)] != '<' ||
        b[static_cast<std::size_t>(v + 1)] != '<')
        return e;
    e.dict_off = v;
    const ParseResult r = tree.parse(b, v, e.endobj_off);
    // A copied value may be cut short; a stream's dictionary never is.
    if (!r.ok()) {
        if (as_view(b, v, e.endobj_off).find("endstream") != std::string_view::npos)
            return std::nullopt;
        return e;
    }
    const std::int64_t kw = skip_ws(b, r.end, e.endobj_off);
    if (!kw_at(b, kw, "stream")) return e;
    std::int64_t data = kw + 6;
    if (data < e.endobj_off && b[static_cast<std::size_t>(data)] == '\r') ++data;
    if (data < e.endobj_off && b[static_cast<std::size_t>(data)] == '\n') ++data;
    // The writer gives every stream a direct /Length.
    const auto length = tree.root().get("Length").integer();
    const std::size_t endstream = as_view(b, data, e.endobj_off).rfind("endstream");
    if (!length || *length < 0 || endstream == std::string_view::npos ||
        *length > static_cast<std::int64_t>(endstream))
        return std::nullopt;
    e.is_stream = true;
    e.stream_kw_off = kw;
    e.data_off = data;
    e.data_end = data + *length;
    return e;
}

// plain's objects from layout, in file order; false when one of them is not
// where the writer says it is.
bool place_objects(const WrittenLayout& layout, PdfDoc& plain) {
    std::vector<WrittenObject> objs = layout.objects;
    std::sort(objs.begin(), objs.end(),
              [](const WrittenObject& x, const WrittenObject& y) { return x.offset < y.offset; });
    const Bytes b = plain.image();
    ValueTree tree;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        const std::int64_t from = objs[i].offset;
        const std::int64_t to = i + 1 < objs.size()  ? objs[i + 1].offset
                                : layout.xref > from ? layout.xref
                                                     : plain.len;
        if (from < 0 || to > plain.len || from >= to) return false;
        auto e = place_object(b, objs[i].num, from, to, tree);
        if (!e) return false;
        plain.objs.push_back(*e);
    }
    return true;
}

class Encryptor {
  public:
    Encryptor(const DocSecurity& sec, const PdfDoc& plain, std::int64_t xref, ByteBuf& out)
        : sec_(sec), doc_(plain), xref_(xref), out_(out) {}

    bool run();

  private:
    void add(std::string_view s) { out_.append(s); }
    void add(Bytes b) { out_.append(b.data(), b.size()); }
    bool object(const ObjEntry& e);
    bool trailer();

    const DocSecurity& sec_;
    const PdfDoc& doc_;
    std::int64_t xref_;  // where the plain image's table starts
    ByteBuf& out_;
    // Position in the plain image of the dictionary that /Root and /Info are copied from; -1 until
    // object() meets a cross-reference stream or run() finds the trailer keyword.
    std::int64_t trailer_dict_ = -1;
    std::int64_t xref_stream_ = -1;  // the object number of a cross-reference stream
    // Offsets here are positions in out_, not in the plain image; the new cross-reference data is
    // built from them.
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
                    signature_contents(tree_.root(), body));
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
    // A PDF 2.0 image stays 2.0.
    if (b.size() > 7 && std::string_view(reinterpret_cast<const char*>(b.data()), 6) == "%PDF-2")
        add(std::string(reinterpret_cast<const char*>(b.data()), 8) + "\n");
    else
        add(std::string("%PDF-1.") + minor + "\n");
    add("%\xE2\xE3\xCF\xD3\n");
    for (const ObjEntry& e : doc_.objs)
        if (!object(e)) return false;
    if (trailer_dict_ < 0) {
        // The classic table, then the trailer the writer wrote after it.
        const std::int64_t t = find_kw(b, xref_, "trailer");
        if (xref_ < 0 || t < 0) return false;
        trailer_dict_ = skip_ws(b, t + 7, doc_.len);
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

bool encrypt_output(const DocSecurity& security, const WrittenLayout& layout, ByteBuf& out) {
    PdfDoc plain;
    // The plain output is read where it lies: its storage moves to the
    // document, and only the encrypted output grows beside it.
    const std::uint64_t limit = out.limit();
    const auto len = static_cast<std::size_t>(out.len());
    plain.data = FileImage::filled_malloced(out.take(), len);
    plain.len = static_cast<std::int64_t>(plain.data.size());
    if (!place_objects(layout, plain)) {
        set_error(ErrorKind::internal,
                  "failed to encrypt the output: an object is not where its table says");
        return false;
    }
    ByteBuf enc(limit);
    if (!Encryptor(security, plain, layout.xref, enc).run()) {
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
