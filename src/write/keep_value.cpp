// Reading and writing the kept document's values.
#include "write/keep_value.h"

#include <charconv>
#include <cmath>

#include "base/format_number.h"
#include "lex/tokens.h"
#include "write/ref_scan.h"

namespace vellix {
namespace {

std::optional<double> number_in(std::string_view t) {
    std::size_t i = 0;
    bool neg = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) neg = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    bool point = false;
    for (std::size_t j = i; j < t.size(); ++j) {
        if (t[j] == '.' && !point) {
            point = true;
        } else if (t[j] < '0' || t[j] > '9') {
            return std::nullopt;
        }
    }
    if (t.size() - i == 1 && point) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(t.data() + i, t.data() + t.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return neg ? -v : v;
}

struct Parser {
    Bytes buf;
    std::int64_t end;

    // The value at pos; pos moves past it.
    std::optional<Value> parse(std::int64_t& pos, int depth) {
        if (depth > kMaxValueDepth) return std::nullopt;
        const Token t = next_token(buf, pos, end);
        Value v;
        switch (t.kind) {
            case TokKind::End:
            case TokKind::DictClose:
            case TokKind::ArrClose:
                return std::nullopt;
            case TokKind::Name:
            case TokKind::String:
                v.kind = t.kind == TokKind::Name ? Value::Kind::Name : Value::Kind::String;
                v.text = std::string(as_view(buf, t.start, t.end));
                pos = t.end;
                return v;
            case TokKind::ArrOpen: {
                v.kind = Value::Kind::Array;
                pos = t.end;
                for (;;) {
                    const Token n = next_token(buf, pos, end);
                    if (n.kind == TokKind::ArrClose) {
                        pos = n.end;
                        return v;
                    }
                    auto item = parse(pos, depth + 1);
                    if (!item) return std::nullopt;
                    v.items.push_back(std::move(*item));
                }
            }
            case TokKind::DictOpen: {
                v.kind = Value::Kind::Dict;
                pos = t.end;
                for (;;) {
                    const Token k = next_token(buf, pos, end);
                    if (k.kind == TokKind::DictClose) {
                        pos = k.end;
                        return v;
                    }
                    if (k.kind != TokKind::Name) return std::nullopt;
                    pos = k.end;
                    auto value = parse(pos, depth + 1);
                    if (!value) return std::nullopt;
                    // A repeated key: the first one counts, as in lookups.
                    const std::string key(as_view(buf, k.start, k.end));
                    if (!v.get(key)) v.entries.emplace_back(key, std::move(*value));
                }
            }
            case TokKind::Regular:
                break;
        }
        // value_at reads "N G R" as one value.
        const Span s = value_at(buf, t.start, end);
        if (s.end > t.end) {
            std::int64_t p = t.start;
            v.kind = Value::Kind::Ref;
            v.ref = parse_int_at(buf, p);
            pos = s.end;
            return v;
        }
        v.text = std::string(as_view(buf, t.start, t.end));
        pos = t.end;
        if (const auto n = number_in(v.text)) {
            v.kind = Value::Kind::Number;
            v.number = *n;
        } else if (v.text == "true" || v.text == "false") {
            v.kind = Value::Kind::Bool;
        } else if (v.text == "null") {
            v.kind = Value::Kind::Null;
        } else {
            v.kind = Value::Kind::Keyword;
        }
        return v;
    }
};

}  // namespace

const Value* Value::get(std::string_view key) const {
    for (const auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

Value* Value::get(std::string_view key) {
    for (auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

void Value::erase(std::string_view key) {
    std::erase_if(entries, [&](const auto& e) { return e.first == key; });
}

void Value::set(std::string_view key, Value v) {
    if (Value* old = get(key)) {
        *old = std::move(v);
        return;
    }
    entries.emplace_back(std::string(key), std::move(v));
}

Value make_number(double v) {
    Value out;
    out.kind = Value::Kind::Number;
    out.number = v;
    out.text = fmt_f(v);
    return out;
}

Value make_null() {
    return Value{};
}

Value make_new_ref(std::int64_t num) {
    Value out;
    out.kind = Value::Kind::Ref;
    out.ref = num;
    out.ref_is_new = true;
    return out;
}

std::optional<Value> parse_value(Bytes buf, std::int64_t from, std::int64_t to) {
    Parser p{buf, to};
    return p.parse(from, 0);
}

void write_value(const Value& v, const std::function<std::string(std::int64_t)>& ref_text,
                 std::string& out) {
    switch (v.kind) {
        case Value::Kind::Null:
            out += "null";
            return;
        case Value::Kind::Ref:
            out += v.ref_is_new ? fmt_ld(v.ref) + " 0 R" : ref_text(v.ref);
            return;
        case Value::Kind::Array:
            out += '[';
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                if (i > 0) out += ' ';
                write_value(v.items[i], ref_text, out);
            }
            out += ']';
            return;
        case Value::Kind::Dict:
            out += "<<";
            for (const auto& [k, e] : v.entries) {
                out += ' ';
                out += k;
                out += ' ';
                write_value(e, ref_text, out);
            }
            out += " >>";
            return;
        default:
            out += v.text;
            return;
    }
}

std::optional<std::vector<double>> numbers_of(const Value* v) {
    if (!v || !v->is(Value::Kind::Array)) return std::nullopt;
    std::vector<double> out;
    out.reserve(v->items.size());
    for (const Value& i : v->items) {
        if (!i.is(Value::Kind::Number)) return std::nullopt;
        out.push_back(i.number);
    }
    return out;
}

}  // namespace vellix
