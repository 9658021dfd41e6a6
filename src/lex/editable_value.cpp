// Copying parsed values into editable ones, editing them, and writing them.
#include "lex/editable_value.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/format_number.h"

namespace vellix {
namespace {

constexpr std::size_t kLinearKeys = 16;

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

// The parser has bounded the depth of what it built.
EditableValue EditableValue::from_view(const ValueView& v) {
    EditableValue out;
    out.kind = v.kind();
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
            // goes through a set of the input's keys, so a dictionary of
            // many entries costs its size, not its size squared.
            std::vector<std::string_view> seen;
            std::unordered_set<std::string_view> seen_set;
            for (const ValueView::Entry e : v.entries()) {
                const std::string_view key = e.name();
                if (seen_set.empty() && seen.size() < kLinearKeys) {
                    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
                    seen.push_back(key);
                } else {
                    if (seen_set.empty()) seen_set.insert(seen.begin(), seen.end());
                    if (!seen_set.insert(key).second) continue;
                }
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

std::string_view EditableValue::name() const {
    if (kind != ValueKind::Name || text.empty()) return {};
    return std::string_view(text).substr(1);
}

const EditableValue* EditableValue::get(std::string_view key) const {
    if (kind != ValueKind::Dict) return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

EditableValue* EditableValue::get(std::string_view key) {
    return const_cast<EditableValue*>(std::as_const(*this).get(key));
}

void EditableValue::erase(std::string_view key) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != key) continue;
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(i));
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void EditableValue::set(std::string_view key, EditableValue v) {
    if (EditableValue* old = get(key)) {
        *old = std::move(v);
        return;
    }
    keys.emplace_back(key);
    items.push_back(std::move(v));
}

EditableValue make_number(double v) {
    EditableValue out;
    out.text = fmt_f(v);
    // The kind a reader of the written text sees.
    out.kind = out.text.find('.') == std::string::npos ? ValueKind::Integer : ValueKind::Real;
    out.number = v;
    return out;
}

EditableValue make_null() {
    return EditableValue{};
}

EditableValue make_name(std::string_view name) {
    EditableValue out;
    out.kind = ValueKind::Name;
    out.text = "/";
    out.text += name;
    return out;
}

EditableValue make_array(std::vector<EditableValue> items) {
    EditableValue out;
    out.kind = ValueKind::Array;
    out.items = std::move(items);
    return out;
}

EditableValue make_old_ref(std::int64_t num) {
    EditableValue out;
    out.kind = ValueKind::Ref;
    out.ref = num;
    return out;
}

EditableValue make_new_ref(std::int64_t num) {
    EditableValue out = make_old_ref(num);
    out.ref_is_new = true;
    return out;
}

std::optional<EditableValue> parse_editable(Bytes buf, std::int64_t from, std::int64_t to) {
    ValueTree tree;
    if (!tree.parse(buf, from, to).ok() || !all_closed(tree.root())) return std::nullopt;
    return EditableValue::from_view(tree.root());
}

void write_value(const EditableValue& v, const std::function<std::string(std::int64_t)>& ref_text,
                 std::string& out) {
    switch (v.kind) {
        case ValueKind::Null:
            out += "null";
            return;
        case ValueKind::Ref:
            out += v.ref_is_new ? fmt_ld(v.ref) + " 0 R" : ref_text(v.ref);
            return;
        case ValueKind::Array:
            write_array_of(v.items, out,
                           [&](const EditableValue& item) { write_value(item, ref_text, out); });
            return;
        case ValueKind::Dict:
            out += kDictOpen;
            for (std::size_t i = 0; i < v.keys.size() && i < v.items.size(); ++i) {
                write_key(v.keys[i], out);
                write_value(v.items[i], ref_text, out);
            }
            out += kDictClose;
            return;
        default:
            out += v.text;
            return;
    }
}

std::optional<std::vector<double>> numbers_of(const EditableValue* v) {
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<double> out;
    out.reserve(v->items.size());
    for (const EditableValue& i : v->items) {
        if (!i.is_number()) return std::nullopt;
        out.push_back(i.number);
    }
    return out;
}

}  // namespace vellix
