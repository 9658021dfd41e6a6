// The object model's editable companion: a mutable copy of a parsed value
// (value.h), for the objects a kept document rewrites (annotations,
// destinations, outline items, catalog entries). It follows the model's
// conventions: the model's kinds, keys without their slash (get("Rect")),
// the first of a repeated key. Scalars keep the bytes they were read from,
// so what is not edited is written as it was read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lex/bytes.h"
#include "lex/value.h"

namespace vellix {

struct EditableValue {
    ValueKind kind = ValueKind::Null;
    std::string text;                  // a scalar's bytes ("/Link", "(a)", "12.5", "true")
    double number = 0;                 // Integer, Real
    std::int64_t ref = 0;              // Ref: the input's object number
    bool ref_is_new = false;           // Ref: already a number of the output
    std::vector<EditableValue> items;  // Array, and a Dict's values
    std::vector<std::string> keys;     // Dict: keys[i] (without its slash) names items[i]

    // The copy of v, which must be whole (every part closed()). An absent
    // view gives null; a repeated key keeps its first value, as get() does.
    static EditableValue from_view(const ValueView& v);

    bool is(ValueKind k) const { return kind == k; }
    bool is_dict() const { return kind == ValueKind::Dict; }
    bool is_array() const { return kind == ValueKind::Array; }
    // An integer or a real, as number() holds it.
    bool is_number() const { return kind == ValueKind::Integer || kind == ValueKind::Real; }
    // A name without its slash, as written; "" for anything else.
    std::string_view name() const;
    bool is_name(std::string_view n) const { return kind == ValueKind::Name && name() == n; }

    // The dictionary's entry for key (without its slash), or null.
    const EditableValue* get(std::string_view key) const;
    EditableValue* get(std::string_view key);
    void erase(std::string_view key);
    // Replaces the entry for key, or adds it last.
    void set(std::string_view key, EditableValue v);
};

// A number made anew: written as the library prints numbers (format_number.h).
EditableValue make_number(double v);
EditableValue make_null();
// A name made anew, given without its slash.
EditableValue make_name(std::string_view name);
EditableValue make_array(std::vector<EditableValue> items);
// References to an object of the input (renumbered when written) and to one
// of the output (written as it is).
EditableValue make_old_ref(std::int64_t num);
EditableValue make_new_ref(std::int64_t num);

// The editable copy of the value whose first token is at or after from,
// below to, as ValueTree::parse reads it. Nothing when there is none, when a
// dictionary or array in it does not close, or when it is past the model's
// depth or size limits.
std::optional<EditableValue> parse_editable(Bytes buf, std::int64_t from, std::int64_t to);

// Appends v by the rules of the model's writer (write_value of a view): its
// framing, null, and names and strings as written; a scalar read from the
// input keeps its bytes, and an input reference is written as
// ref_text(number) gives it.
void write_value(const EditableValue& v, const std::function<std::string(std::int64_t)>& ref_text,
                 std::string& out);

// The numbers of an array of numbers only, else nothing.
std::optional<std::vector<double>> numbers_of(const EditableValue* v);

}  // namespace vellix
