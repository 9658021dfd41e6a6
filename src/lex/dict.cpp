// Dictionary extents, the values of own keys and the /Length value. The
// extent scan steps over strings and comments as the tokenizer does; the own
// keys are read on the shared tokenizer, as the object model reads them.
#include "lex/dict.h"

#include <array>
#include <cstring>

#include "lex/byte_search.h"
#include "lex/reference.h"
#include "lex/token.h"
#include "lex/tokens.h"
#include "lex/value.h"

namespace vellix {

namespace {

std::uint8_t byte_at(Bytes buf, std::int64_t i) {
    return buf[static_cast<std::size_t>(i)];
}

// Steps over a literal string whose '(' is just before i, within [i, end):
// the position after the closing ')', or -1 when the string runs to end.
std::int64_t skip_literal(Bytes buf, std::int64_t i, std::int64_t end) {
    return literal_string_end(buf, i - 1, end);
}

}  // namespace

std::int64_t dict_end_at(Bytes buf, std::int64_t pos) {
    const std::int64_t len = ssize(buf);
    if (pos < 0 || pos + 1 >= len || byte_at(buf, pos) != '<' || byte_at(buf, pos + 1) != '<') {
        return -1;
    }
    std::int64_t depth = 1;
    std::int64_t i = pos + 2;
    // Every token looked for is two bytes long: the scan needs i + 1 < len.
    while (i + 1 < len) {
        const std::uint8_t c = byte_at(buf, i);
        if (c == '<' && byte_at(buf, i + 1) == '<') {
            ++depth;
            i += 2;
        } else if (c == '>' && byte_at(buf, i + 1) == '>') {
            if (--depth == 0) return i + 2;
            i += 2;
        } else if (c == '(') {
            i = skip_literal(buf, i + 1, len);
            if (i < 0) return -1;
        } else if (c == '<' || c == '%') {
            // A hex string or a comment: a ">>" inside it ends nothing.
            i = c == '<' ? hex_string_end(buf, i, len) : comment_end(buf, i, len);
            if (i < 0) return -1;
        } else {
            ++i;
        }
    }
    return -1;
}

namespace {

struct ArrayScan {
    std::int64_t value = -1;  // last integer of 0 or more, or -1
    std::int64_t end = 0;     // position of the ']' or the window end
};

// Reads the integers of a /Length array from i (just after its '[') up to
// its ']' or the window end; w is the window as parse_int_at sees it.
ArrayScan scan_length_array(Bytes w, std::int64_t i) {
    const std::int64_t to = ssize(w);
    ArrayScan a;
    while (i < to && byte_at(w, i) != ']') {
        std::int64_t q = i;
        const std::int64_t v = parse_int_at(w, q);
        if (q != i) {
            if (v >= 0) a.value = v;
            i = q;
            continue;
        }
        // A failed read at i fails the same way at every white-space byte
        // up to the next other byte: jump there instead of retrying each.
        const std::int64_t s = skip_ws(w, i, to);
        i = s > i ? s : i + 1;
    }
    a.end = i;
    return a;
}

}  // namespace

namespace {

// A key looked for: out stays without a buffer until the key is settled.
bool looked_for(const TextSpan& out) {
    return out.buf.data() == nullptr;
}

// Bytes a plain container may hold outside names: digits, signs, periods,
// white-space and R. No token made of them is a keyword (true, null, endobj)
// or anything that opens, closes or quotes.
constexpr std::array<bool, 256> kPlainByte = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
    for (const char c : {'.', '+', '-', 'R', ' ', '\t', '\n', '\r', '\f', '\0'})
        t[static_cast<std::uint8_t>(c)] = true;
    return t;
}();

// The bytes that continue a name: every byte but white-space and delimiters.
constexpr std::array<bool, 256> kNameByte = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<std::uint8_t>(c);
        t[static_cast<std::size_t>(c)] = !is_pdf_ws(b);
    }
    for (const char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
        t[static_cast<std::uint8_t>(c)] = false;
    return t;
}();

// next_token for the tokens most dictionaries are made of (names, numbers,
// brackets), read without a call; anything else (a string, a comment, a lone
// '<' or '>') is left to next_token itself. The same tokens either way.
[[gnu::always_inline]] inline Token quick_token(Bytes buf, std::int64_t pos, std::int64_t to) {
    const auto at = [&](std::int64_t i) { return buf[static_cast<std::size_t>(i)]; };
    std::int64_t i = pos;
    while (i < to && is_pdf_ws(at(i))) ++i;
    if (i >= to) return Token{TokKind::End, to, to};
    const std::uint8_t c = at(i);
    if (c == '/' || kNameByte[c]) {
        std::int64_t j = i + 1;
        while (j < to && kNameByte[at(j)]) ++j;
        return Token{c == '/' ? TokKind::Name : TokKind::Regular, i, j};
    }
    if (c == '[') return Token{TokKind::ArrOpen, i, i + 1};
    if (c == ']') return Token{TokKind::ArrClose, i, i + 1};
    if (i + 1 < to && at(i + 1) == c) {
        if (c == '<') return Token{TokKind::DictOpen, i, i + 2};
        if (c == '>') return Token{TokKind::DictClose, i, i + 2};
    }
    return next_token(buf, i, to);
}

bool is_r(Bytes buf, const Token& t) {
    return t.kind == TokKind::Regular && t.end - t.start == 1 &&
           buf[static_cast<std::size_t>(t.start)] == 'R';
}

// The end of a one-token value whose token is v: past the R when v begins
// "N G R" or "N R" (reference_end's rule), else v's end.
std::int64_t scalar_end(Bytes buf, const Token& v, std::int64_t to) {
    if (!is_digits_token(buf, v)) return v.end;
    const Token g = quick_token(buf, v.end, to);
    if (is_r(buf, g)) return g.end;
    if (!is_digits_token(buf, g)) return v.end;
    const Token r = quick_token(buf, g.end, to);
    return is_r(buf, r) ? r.end : v.end;
}

// The end of the dictionary or array that opens at open when it is plain:
// names, numbers and references in containers that close in order, with no
// string, comment or other keyword. Its tokens can end it nowhere else, so
// this is the tree's extent, found without a walk. -1 when it is not plain.
std::int64_t plain_container_end(Bytes buf, std::int64_t open, std::int64_t to) {
    constexpr int kMaxPlainDepth = 32;
    std::array<bool, kMaxPlainDepth> is_dict{};
    int depth = 0;
    for (std::int64_t i = open; i < to;) {
        const std::uint8_t c = buf[static_cast<std::size_t>(i)];
        if (kPlainByte[c]) {
            ++i;
        } else if (c == '/') {
            ++i;
            while (i < to && kNameByte[buf[static_cast<std::size_t>(i)]]) ++i;
        } else if (c == '[' || c == '<') {
            const bool dict = c == '<';
            if (dict && (i + 1 >= to || buf[static_cast<std::size_t>(i + 1)] != '<')) return -1;
            if (depth == kMaxPlainDepth) return -1;
            is_dict[static_cast<std::size_t>(depth++)] = dict;
            i += dict ? 2 : 1;
        } else if (c == ']' || c == '>') {
            const bool dict = c == '>';
            if (dict && (i + 1 >= to || buf[static_cast<std::size_t>(i + 1)] != '>')) return -1;
            if (depth == 0 || is_dict[static_cast<std::size_t>(depth - 1)] != dict) return -1;
            i += dict ? 2 : 1;
            if (--depth == 0) return i;
        } else {
            return -1;
        }
    }
    return -1;
}

// Settles the key named name with the entry's value; true when it was looked
// for.
bool drop_found(std::string_view name, const TextSpan& value,
                std::span<const std::string_view> keys, std::span<TextSpan> out) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (looked_for(out[i]) && name == keys[i]) {
            out[i] = value;
            return true;
        }
    }
    return false;
}

bool holds_dict_close(const TextSpan& s) {
    return search_bytes(s.buf, s.from, s.to, ">>") >= 0;
}

// Whether a value could nest as deep as the tree's limit, counting the
// dictionary's own level: only with that many opening bytes.
bool may_reach_depth_limit(const TextSpan& s) {
    const Bytes b = s.bytes();
    std::int64_t openers = 0;
    for (const std::uint8_t c : b)
        if ((c == '[' || c == '<') && ++openers >= kMaxValueDepth - 1) return true;
    return false;
}

// Whether "/key" occurs in [from, to); a key too long for the pattern is
// taken to occur.
bool key_bytes_occur(const TextSpan& dict, std::int64_t from, std::string_view key) {
    char slashed[64];
    if (key.size() >= sizeof slashed) return true;
    slashed[0] = '/';
    std::memcpy(slashed + 1, key.data(), key.size());
    return search_bytes(dict.buf, from, dict.to, std::string_view(slashed, key.size() + 1)) >= 0;
}

// Settles as absent every key looked for whose bytes do not occur from pos
// on: an entry further on would hold them. The count still looked for.
std::size_t drop_absent(const TextSpan& dict, std::int64_t pos,
                        std::span<const std::string_view> keys, std::span<TextSpan> out) {
    std::size_t wanted = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!looked_for(out[i])) continue;
        if (key_bytes_occur(dict, pos, keys[i])) {
            ++wanted;
        } else {
            out[i] = TextSpan{dict.buf, pos, pos};
        }
    }
    return wanted;
}

// The entries of the dictionary whose "<<" is open, walked as the tree walks
// them: a non-name where a key belongs stepped over as a whole value, a key
// without a value dropped, a framing keyword or the end closing everything.
// Each value's extent is the tree's, except where an array holds a ">>" (the
// tree lets it close the dictionary, an extent steps over it) or nesting
// could reach the limit (the tree counts the dictionary's level too): false
// then. The walk stops once every key looked for is settled: found, or
// absent from the rest of the text.
bool walk_entries(const TextSpan& dict, const Token& open, std::span<const std::string_view> keys,
                  std::span<TextSpan> out) {
    const Bytes buf = dict.buf;
    const std::int64_t to = dict.to;
    std::int64_t pos = open.end;
    // One key, often absent, is looked for by its bytes first; of several,
    // most are there, and those still looked for are once one is found.
    std::size_t wanted = keys.size() == 1 ? drop_absent(dict, pos, keys, out) : keys.size();
    while (wanted > 0) {
        const Token k = quick_token(buf, pos, to);
        if (k.kind == TokKind::End || k.kind == TokKind::DictClose || is_framing_keyword(buf, k))
            return true;
        const bool is_key = k.kind == TokKind::Name;
        const Token v = is_key ? quick_token(buf, k.end, to) : k;
        if (is_key &&
            (v.kind == TokKind::End || v.kind == TokKind::DictClose || is_framing_keyword(buf, v)))
            return true;
        ParseResult r{ParseStatus::Ok, v.start, -1};
        if (v.kind == TokKind::ArrOpen || v.kind == TokKind::DictOpen) {
            r.end = plain_container_end(buf, v.start, to);
            if (r.end < 0) {
                r = value_extent(buf, v, to);
                const TextSpan walked{buf, r.start, r.end};
                if (r.status == ParseStatus::TooDeep || may_reach_depth_limit(walked)) return false;
                if (v.kind == TokKind::ArrOpen && holds_dict_close(walked)) return false;
            }
        } else {
            r.end = scalar_end(buf, v, to);
        }
        const TextSpan value{buf, r.start, r.end};
        if (r.status != ParseStatus::Ok) {
            // Cut short: nothing follows, this entry is the last.
            if (is_key) drop_found(token_text(buf, k).substr(1), value, keys, out);
            return true;
        }
        pos = r.end;
        if (is_key && drop_found(token_text(buf, k).substr(1), value, keys, out))
            wanted = drop_absent(dict, pos, keys, out);
    }
    return true;
}

// Texts longer than this are searched for a lone key's bytes before a walk.
constexpr std::int64_t kSearchFirstFrom = 512;
// Rests of a text up to this long are searched for the last key still looked
// for: a search that finds it has cost little then.
constexpr std::int64_t kSearchRestUpTo = 128;

// Whether the key's bytes are those at p (as many): short names compared in
// line.
bool same_name(std::string_view key, const std::uint8_t* p) {
    for (std::size_t k = 0; k < key.size(); ++k)
        if (static_cast<std::uint8_t>(key[k]) != p[k]) return false;
    return true;
}

// The exact walk's answer for the entries most dictionaries are made of,
// read in one byte loop: a name key whose value is a name, a number, a
// reference, a keyword other than a framing one, a literal string or a plain
// container. Whatever else appears (a comment, a hex string, a non-name key,
// a container that is not plain, a framing keyword) leaves the text to the
// exact walk: false then, and out is as it was.
bool quick_walk(const TextSpan& dict, std::int64_t pos, std::span<const std::string_view> keys,
                std::span<TextSpan> out) {
    const Bytes buf = dict.buf;
    const std::uint8_t* b = buf.data();
    const std::int64_t to = dict.to;
    const auto skip_white = [&](std::int64_t i) {
        while (i < to && is_pdf_ws(b[i])) ++i;
        return i;
    };
    const auto name_end = [&](std::int64_t i) {
        while (i < to && kNameByte[b[i]]) ++i;
        return i;
    };
    const auto closes = [&](std::int64_t i) { return i + 1 < to && b[i + 1] == '>'; };
    std::array<TextSpan, 4> found{};
    std::array<bool, 4> settled{};
    if (keys.size() > found.size()) return false;
    std::size_t wanted = keys.size();
    // A key's bytes are searched for where that can end the walk early and
    // the search costs less than the walk: for one key in a long text, and for
    // the last key still looked for once another is found (a page without a
    // /CropBox).
    const auto drop_absent_from = [&](std::int64_t from) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (!settled[k] && !key_bytes_occur(dict, from, keys[k])) {
                settled[k] = true;
                --wanted;
            }
        }
    };
    const auto settle = [&](bool complete) {
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (found[k].buf.data() != nullptr) out[k] = found[k];
        return complete;
    };
    if (keys.size() == 1 && to - pos > kSearchFirstFrom) drop_absent_from(pos);
    while (wanted > 0) {
        std::int64_t i = skip_white(pos);
        if (i >= to) return settle(true);
        if (b[i] != '/') return b[i] == '>' && closes(i) ? settle(true) : false;
        const std::int64_t key_from = i + 1;
        const std::int64_t key_to = name_end(key_from);
        i = skip_white(key_to);
        if (i >= to) return settle(true);
        const std::uint8_t c = b[i];
        std::int64_t end = 0;
        if (c == '/') {
            end = name_end(i + 1);
        } else if (c == '[' || (c == '<' && i + 1 < to && b[i + 1] == '<')) {
            end = plain_container_end(buf, i, to);
            if (end < 0) return false;
        } else if (c == '>') {
            return closes(i) ? settle(true) : false;
        } else if (c == '(') {
            end = literal_string_end(buf, i, to);
            if (end < 0) return false;
        } else if (kNameByte[c]) {
            end = name_end(i + 1);
            const Token v{TokKind::Regular, i, end};
            if (is_digits_token(buf, v)) {
                // "N R" or "N G R" (reference_end's rule) runs past the number.
                std::int64_t g = skip_white(end);
                if (g < to && !kNameByte[b[g]] && b[g] != '/' && b[g] != '[' && b[g] != ']' &&
                    b[g] != '<' && b[g] != '>')
                    return false;
                const std::int64_t g_end = name_end(g);
                if (g_end == g + 1 && b[g] == 'R') {
                    end = g_end;
                } else if (g_end > g && is_digits_token(buf, Token{TokKind::Regular, g, g_end})) {
                    const std::int64_t r = skip_white(g_end);
                    if (r < to && !kNameByte[b[r]] && b[r] != '/' && b[r] != '[' && b[r] != ']' &&
                        b[r] != '<' && b[r] != '>')
                        return false;
                    if (name_end(r) == r + 1 && b[r] == 'R') end = r + 1;
                }
            } else if (is_framing_keyword(buf, v)) {
                return settle(true);
            }
        } else {
            return false;
        }
        const std::size_t key_len = static_cast<std::size_t>(key_to - key_from);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (!settled[k] && keys[k].size() == key_len && same_name(keys[k], b + key_from)) {
                found[k] = TextSpan{buf, i, end};
                settled[k] = true;
                if (--wanted == 1 && to - end <= kSearchRestUpTo) drop_absent_from(end);
                if (wanted == 0) return settle(true);
                break;
            }
        }
        pos = end;
    }
    return settle(true);
}

}  // namespace

void own_entries(const TextSpan& dict, std::span<const std::string_view> keys,
                 std::span<TextSpan> out, ValueTree& scratch) {
    for (TextSpan& o : out) o = TextSpan{};
    const TextSpan d{dict.buf, dict.from, std::min(dict.to, ssize(dict.buf))};
    const Token open = next_token(d.buf, d.from, d.to);
    if (open.kind == TokKind::DictOpen) {
        // A text with more bytes than a tree has nodes could be cut by the
        // tree where the walk is not.
        if (d.size() >= kMaxValueNodes ||
            (!quick_walk(d, open.end, keys, out) && !walk_entries(d, open, keys, out))) {
            (void)scratch.parse(d);
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (looked_for(out[i])) out[i] = scratch.root().get(keys[i]).span();
        }
    }
    for (TextSpan& o : out)
        if (looked_for(o) || o.empty()) o = TextSpan{};
}

TextSpan own_entry_span(const TextSpan& dict, std::string_view key, ValueTree& scratch) {
    TextSpan out[1];
    own_entries(dict, std::span(&key, 1), out, scratch);
    return out[0];
}

void parse_length(Bytes buf, std::int64_t from, std::int64_t to, std::int64_t& length_out,
                  std::int64_t& ref_out) {
    length_out = -1;
    ref_out = -1;
    if (to > ssize(buf)) to = ssize(buf);
    if (from < 0) from = 0;
    if (to <= from) return;
    // One tree per thread, reused: the loader asks once per stream.
    thread_local ValueTree scratch;
    const TextSpan v = own_entry_span(TextSpan{buf, from, to}, "Length", scratch);
    if (v.empty()) return;
    const Bytes w = buf.first(static_cast<std::size_t>(to));
    const std::uint8_t c = byte_at(w, v.from);
    if (c == '[') {
        const ArrayScan a = scan_length_array(w, v.from + 1);
        if (a.value >= 0) length_out = a.value;
        return;
    }
    if (!is_digit(c) && c != '-') return;
    // A value that runs past its first token is a reference (N G R, N R):
    // the walk over the entries took it as one, by reference_at's rule.
    const Token first = next_token(w, v.from, v.to);
    if (first.end < v.to && is_digits_token(w, first)) {
        ref_out = digits_value(w, first);
        return;
    }
    std::int64_t q = v.from;
    const std::int64_t n = parse_int_at(w, q);
    if (n >= 0) length_out = n;
}

}  // namespace vellix
