// The writer's kept-value tree: a mutable copy of a value parsed by the object
// model (lex/value.h), for the objects a kept document rewrites (annotations,
// destinations, outline items, catalog entries), written back in the model's
// canonical form. Scalars keep the bytes they were read from.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lex/bytes.h"

namespace vellix {

struct Value {
    enum class Kind : std::uint8_t { Null, Bool, Number, Name, String, Keyword, Array, Dict, Ref };
    Kind kind = Kind::Null;
    std::string text;               // a scalar's bytes ("/Rect", "(a)", "12.5", "true")
    double number = 0;              // Number
    std::int64_t ref = 0;           // Ref: the input's object number
    bool ref_is_new = false;        // Ref: already a number of the output
    std::vector<Value> items;       // Array, and a Dict's values
    std::vector<std::string> keys;  // Dict: keys[i] (with its slash) names items[i]

    bool is(Kind k) const { return kind == k; }
    bool is_name(std::string_view name) const { return kind == Kind::Name && text == name; }
    // The entry of a dictionary by its key ("/Rect"), or null.
    const Value* get(std::string_view key) const;
    Value* get(std::string_view key);
    void erase(std::string_view key);
    void set(std::string_view key, Value v);
};

Value make_number(double v);
Value make_null();
Value make_new_ref(std::int64_t num);

// The value whose first token is at or after from, below to. Nothing when
// there is none, when a dictionary or array in it does not close, or when it
// is past the model's depth or size limits.
std::optional<Value> parse_value(Bytes buf, std::int64_t from, std::int64_t to);

// Appends v; an input reference is written as ref_text(number) gives it.
void write_value(const Value& v, const std::function<std::string(std::int64_t)>& ref_text,
                 std::string& out);

// The numbers of an array of numbers only, else nothing.
std::optional<std::vector<double>> numbers_of(const Value* v);

}  // namespace vellix
