// Reading and writing the kept document's values.
#include "write/keep_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "base/format_number.h"
#include "lex/value.h"

namespace vellix {
namespace {

using K = Value::Kind;
// The kept kind of each parsed kind, in the order of ValueKind.
constexpr Value::Kind kKeptKind[] = {K::Null,   K::Bool,  K::Number, K::Number, K::Name,
                                     K::String, K::Array, K::Dict,   K::Ref,    K::Keyword};
// The table is indexed by the numeric value of ValueKind, so a kind added before Other without an
// entry here fails the build. Only the count is checked; the order has to be kept by hand.
static_assert(std::size(kKeptKind) == static_cast<std::size_t>(ValueKind::Other) + 1);

constexpr std::size_t kLinearKeys = 16;

// The mutable copy of a parsed value; the parser has bounded its depth.
Value from_view(const ValueView& v) {
    Value out;
    out.kind = kKeptKind[static_cast<std::size_t>(v.kind())];
    switch (v.kind()) {
        case ValueKind::Null:
            break;
        case ValueKind::Ref:
            out.ref = v.ref() ? v.ref()->num : 0;
            break;
        case ValueKind::Array:
            for (const ValueView item : v.items()) out.items.push_back(from_view(item));
            break;
        case ValueKind::Dict: {
            // A repeated key: the first one counts. Past a few keys the test
            // goes through a set of the input's key texts, so a dictionary of
            // many entries costs its size, not its size squared.
            std::vector<std::string_view> seen;
            std::unordered_set<std::string_view> seen_set;
            for (const ValueView::Entry e : v.entries()) {
                const std::string_view key = e.key.text();
                // The first sixteen distinct keys are searched one by one. The seventeenth finds
                // the vector full, seeds the set with those sixteen and is tested there; from then
                // on the set is not empty, so this branch is not taken again.
                if (seen_set.empty() && seen.size() < kLinearKeys) {
                    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
                    seen.push_back(key);
                } else {
                    if (seen_set.empty()) seen_set.insert(seen.begin(), seen.end());
                    if (!seen_set.insert(key).second) continue;
                }
                // Key and value are added together, and a duplicate skips both, so keys[i] keeps
                // naming items[i].
                out.keys.emplace_back(key);
                out.items.push_back(from_view(e.value));
            }
            break;
        }
        default:  // a scalar: its bytes, and a number's value
            out.text = std::string(v.text());
            out.number = v.number().value_or(0);
            break;
    }
    return out;
}

// Goes down through all items and entries, so one unclosed part at any depth rejects the whole
// value. That includes the values of repeated keys, which from_view would leave out.
bool all_closed(const ValueView& v) {
    if (!v.closed()) return false;
    if (v.is_array())
        for (const ValueView item : v.items())
            if (!all_closed(item)) return false;
    if (v.is_dict())
        for (const ValueView::Entry e : v.entries())
            if (!all_closed(e.value)) return false;
    return true;
}

}  // namespace

const Value* Value::get(std::string_view key) const {
    if (kind != Kind::Dict) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

Value* Value::get(std::string_view key) {
    // as_const picks the const overload; without it this would call itself without end.
    return const_cast<Value*>(std::as_const(*this).get(key));
}

void Value::erase(std::string_view key) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != key) continue;
        // Both vectors lose the same index, or later keys would name their neighbours' values.
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void Value::set(std::string_view key, Value v) {
    // An existing key keeps its place and gets the new value; a new one goes to the end. The value
    // must already be a Dict, since get finds nothing in other kinds and the kind is not changed
    // here.
    if (Value* old = get(key)) {
        *old = std::move(v);
        return;
    }
    keys.emplace_back(key);
    items.push_back(std::move(v));
}

Value make_number(double v) {
    Value out;
    out.kind = Value::Kind::Number;
    out.number = v;
    // write_value emits text and not number, so both are set together.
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
    // Makes write_value print the number as it is instead of passing it to ref_text, which takes
    // input numbers.
    out.ref_is_new = true;
    return out;
}

std::optional<Value> parse_value(Bytes buf, std::int64_t from, std::int64_t to) {
    ValueTree tree;
    if (!tree.parse(buf, from, to).ok() || !all_closed(tree.root())) return std::nullopt;
    return from_view(tree.root());
}

// A Dict with /A naming an array of 1 and 2 comes out as "<< /A [1 2] >>", an empty one as "<<
// >>".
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
            for (std::size_t i = 0; i < v.keys.size() && i < v.items.size(); ++i) {
                out += ' ';
                out += v.keys[i];
                out += ' ';
                write_value(v.items[i], ref_text, out);
            }
            out += " >>";
            return;
        default:
            out += v.text;
            return;
    }
}

std::optional<std::vector<double>> numbers_of(const Value* v) {
    // Null is accepted, so the result of get can be passed straight in. An empty array gives an
    // empty vector, not nothing.
    if (!v || !v->is(Value::Kind::Array)) return std::nullopt;
    std::vector<double> out;
    out.reserve(v->items.size());
    for (const Value& i : v->items) {
        // A reference counts as no number, even if its object holds one: it is not resolved here.
        if (!i.is(Value::Kind::Number)) return std::nullopt;
        out.push_back(i.number);
    }
    return out;
}

}  // namespace vellix
