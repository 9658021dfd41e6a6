// The object's text is the writer's own, just written: its header, a value
// or a dictionary and stream, endobj. Strings are rewritten in hex through
// the cipher (a signature's /Contents excepted); stream data is encrypted
// with the method its dictionary calls for.
#include "write/object_sealer.h"

#include <optional>
#include <string_view>
#include <vector>

#include "crypt/body_strings.h"
#include "crypt/object_methods.h"
#include "crypt/piecewise_encryptor.h"
#include "crypt/rewritten_objects.h"
#include "lex/span.h"
#include "lex/token.h"
#include "lex/tokens.h"
#include "lex/value.h"

namespace vellix {
namespace {

// Where a stream's data starts after its dictionary (ending at dict_end):
// past "stream" and its end of line; nothing when no keyword follows.
std::optional<std::int64_t> data_start(Bytes b, std::int64_t dict_end, std::int64_t to) {
    const std::int64_t kw = skip_ws(b, dict_end, to);
    if (!kw_at(b, kw, "stream")) return std::nullopt;
    std::int64_t data = kw + 6;
    if (data < to && b[static_cast<std::size_t>(data)] == '\r') ++data;
    if (data < to && b[static_cast<std::size_t>(data)] == '\n') ++data;
    return data;
}

void append_head(std::string& out, std::int64_t num, std::int64_t gen) {
    out += std::to_string(num) + " " + std::to_string(gen) + " obj\n";
}

}  // namespace

bool ObjectSealer::seal(OutputImage& out, std::int64_t num, std::uint64_t from) {
    const auto runs = out.runs_from(from);
    if (!runs || runs->empty()) return false;
    // The buffer's runs are one span of the buffer; a run lying elsewhere
    // between them is a stream's data.
    std::size_t elsewhere = 0, at = 0;
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < runs->size(); ++i) {
        if ((*runs)[i].in_buffer) continue;
        ++elsewhere;
        at = i;
    }
    if (elsewhere == 1 && at > 0 && at + 1 < runs->size()) {
        for (std::size_t i = 0; i < at; ++i) before += (*runs)[i].bytes.size();
        const Bytes first = (*runs)[0].bytes, last = runs->back().bytes;
        const Bytes head(first.data(), static_cast<std::size_t>(before));
        const Bytes data = (*runs)[at].bytes;
        // The text after the data is the stream's end, written anew.
        const std::string_view after = as_view(last, 0, ssize(last));
        if (after.find("endstream") != std::string_view::npos && at + 2 == runs->size() &&
            seal_text(out, num, from, head, &data))
            return true;
    }
    joined_.clear();
    for (const OutputImage::Run& r : *runs)
        joined_.insert(joined_.end(), r.bytes.begin(), r.bytes.end());
    return seal_text(out, num, from, Bytes(joined_.data(), joined_.size()), nullptr);
}

bool ObjectSealer::seal_text(OutputImage& out, std::int64_t num, std::uint64_t from, Bytes b,
                             const Bytes* data) {
    const auto header = read_object_header(b, 0);
    if (!header || header->num != num) return false;
    const std::int64_t gen = header->gen, body = header->body, end = ssize(b);
    const ObjectCipher& c = security_.cipher;
    const EncryptionParams& params = c.params();
    std::uint64_t seq = 0;
    bool refused = false;
    const StringTransform strings = [&](Bytes in, std::vector<std::uint8_t>& o) {
        if (!c.encrypt(params.strings, num, gen, seq++, in, o)) refused = true;
    };
    text_.clear();
    append_head(text_, num, gen);
    // The last endobj ends the object; a stream's data is measured by its
    // direct /Length, which the writer always gives.
    std::int64_t endobj = end;
    if (!data) {
        const std::size_t last = as_view(b, body, end).rfind("endobj");
        if (last == std::string_view::npos) return false;
        endobj = body + static_cast<std::int64_t>(last);
    }
    const std::int64_t v = skip_ws(b, body, endobj);
    const bool dict = endobj - v >= 2 && b[static_cast<std::size_t>(v)] == '<' &&
                      b[static_cast<std::size_t>(v + 1)] == '<';
    std::optional<std::int64_t> data_at;
    std::int64_t kw = -1;
    bool parsed = false;
    if (dict) {
        // Only a stream's dictionary is looked into below: any other is
        // measured without building its parts.
        const bool stream =
            data || as_view(b, v, endobj).find("endstream") != std::string_view::npos;
        const ParseResult r = stream ? tree_.parse(b, v, endobj) : value_extent(b, v, endobj);
        // Taken for a value, a stream the tree cannot hold (nested too deep,
        // too many parts) would go out with its data plain.
        if (stream && !r.ok()) return false;
        parsed = stream;
        if (r.ok()) {
            kw = skip_ws(b, r.end, endobj);
            data_at = data_start(b, r.end, endobj);
        }
    }
    if (data) {
        if (!data_at || *data_at != end) return false;
    }
    if (!data_at) {
        // A value: its strings encrypted, a signature's /Contents as it is.
        // Only a value that names a byte range can hold a signature.
        std::vector<std::int64_t> plain_at;
        if (as_view(b, body, endobj).find("ByteRange") != std::string_view::npos) {
            (void)tree_.parse(b, body, endobj);
            plain_at = signature_contents(tree_.root(), body);
        }
        rewrite_strings(TextSpan{b, body, endobj}.bytes(), strings, -1, text_, plain_at);
        if (refused) return false;
        text_ += "endobj\n";
        out.cut_to(from);
        out.append(text_);
        return !out.failed();
    }
    if (!parsed && !tree_.parse(b, v, endobj).ok()) return false;
    const auto length = tree_.root().get("Length").integer();
    const auto type = dict_type(tree_.root());
    const CryptMethod method = stream_method(tree_.root(), params, type);
    if (!length || *length < 0) return false;
    if (data) {
        if (static_cast<std::uint64_t>(*length) != data->size()) return false;
        const std::uint64_t sealed = encrypted_size(method, data->size());
        ++seq;  // the data's own, as encrypt counts it
        rewrite_strings(TextSpan{b, body, kw}.bytes(), strings, static_cast<std::int64_t>(sealed),
                        text_);
        if (refused) return false;
        text_ += "stream\n";
        out.cut_to(from);
        out.append(text_);
        if (!out.append_sealed(*data, SliceSeal{&c, method, num, gen, 0})) return false;
        out.append("\nendstream\nendobj\n");
        return !out.failed();
    }
    const std::int64_t data_end = *data_at + *length;
    const std::size_t endstream = as_view(b, *data_at, endobj).rfind("endstream");
    if (endstream == std::string_view::npos || *length > static_cast<std::int64_t>(endstream))
        return false;
    if (!c.encrypt(method, num, gen, seq++, TextSpan{b, *data_at, data_end}.bytes(), data_))
        return false;
    rewrite_strings(TextSpan{b, body, kw}.bytes(), strings, static_cast<std::int64_t>(data_.size()),
                    text_);
    if (refused) return false;
    text_ += "stream\n";
    text_.append(reinterpret_cast<const char*>(data_.data()), data_.size());
    text_ += "\nendstream\nendobj\n";
    out.cut_to(from);
    out.append(text_);
    return !out.failed();
}

bool ObjectSealer::seal_data(std::int64_t num, Bytes data, std::vector<std::uint8_t>& out) const {
    const ObjectCipher& c = security_.cipher;
    return c.encrypt(c.params().streams, num, 0, 0, data, out);
}

}  // namespace vellix
