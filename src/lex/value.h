// The object model: one PDF value parsed from object text into a flat tree of
// nodes that keep their place in the text. A value copied unchanged is copied
// as its bytes (text()); only what is built anew goes through write_value.
//
//   ValueTree t;
//   if (t.parse(span).ok())
//       if (ValueView res = t.root().get("Resources")) ...   // own key only
//
// A ValueView is borrowed: valid while its tree lives and is not parsed
// again. The tree reuses its storage from one parse to the next, so a reader
// that parses many objects keeps one tree; a reader that keeps what it parsed
// adds each value to one tree as a further root (add_top_level).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lex/span.h"
#include "lex/token.h"

namespace vellix {

// Nesting deeper than this ends a value where it stands: input cannot make
// the walk unbounded, and no sane file nests that far.
inline constexpr int kMaxValueDepth = 256;
// Nodes of one tree: a value with more parts is cut there (TooLarge).
inline constexpr std::int32_t kMaxValueNodes = 1 << 22;

enum class ValueKind : std::uint8_t {
    Null,
    Bool,
    Integer,
    Real,
    Name,
    String,  // literal or hex, kept as written (brackets and escapes included)
    Array,
    Dict,
    Ref,    // "N G R", or "N R" as some producers write it
    Other,  // a token that is no value: an operator, a stray byte or keyword
};

struct ObjRef {
    std::int64_t num = 0;  // huge digit runs saturate (tokens.h), never wrap
    std::int64_t gen = 0;
};

enum class ParseStatus : std::uint8_t {
    Ok,        // one whole value (a closer may have closed inner ones early)
    None,      // no value before the end
    Unclosed,  // a dictionary or array runs into the end or a framing keyword
    TooDeep,   // nesting past kMaxValueDepth
    TooLarge,  // more than kMaxValueNodes nodes
};

struct ParseResult {
    ParseStatus status = ParseStatus::None;
    std::int64_t start = 0;  // first byte of the value
    std::int64_t end = 0;    // just past it, or where it was cut
    bool ok() const { return status == ParseStatus::Ok; }
};

class ValueTree;

class ValueView {
  public:
    struct Entry;
    template <class Element>
    class Parts;
    using Items = Parts<ValueView>;
    using Entries = Parts<Entry>;

    ValueView() = default;  // absent: what a lookup gives for a missing key

    bool found() const { return tree_ != nullptr; }
    explicit operator bool() const { return found(); }
    // Null for an absent value.
    ValueKind kind() const;
    bool is(ValueKind k) const { return found() && kind() == k; }
    bool is_dict() const { return is(ValueKind::Dict); }
    bool is_array() const { return is(ValueKind::Array); }
    // False for a dictionary, array or string cut short.
    bool closed() const;

    // The value's bytes in the text it was parsed from.
    TextSpan span() const;
    std::string_view text() const { return span().view(); }

    std::optional<bool> boolean() const;
    std::optional<std::int64_t> integer() const;
    // An integer or a real.
    std::optional<double> number() const;
    // A name without its slash, as written (#xx escapes not decoded); "" else.
    std::string_view name() const;
    bool is_name(std::string_view n) const { return is(ValueKind::Name) && name() == n; }
    std::optional<ObjRef> ref() const;

    // Elements of an array, entries of a dictionary, 0 for anything else.
    std::int64_t size() const;
    // The dictionary's own entry for key (without its slash), the first when
    // it repeats; nested dictionaries are not searched. Absent otherwise.
    ValueView get(std::string_view key) const;
    // The array's element i, absent past the end.
    ValueView at(std::int64_t i) const;

    Items items() const;      // the elements of an array
    Entries entries() const;  // the entries of a dictionary, in order

  private:
    friend class ValueTree;
    ValueView(const ValueTree* tree, std::int32_t index, std::int32_t root)
        : tree_(tree), index_(index), root_(root) {}
    const ValueTree* tree_ = nullptr;
    std::int32_t index_ = 0;
    std::int32_t root_ = 0;  // which parse: the buffer the value lies in
};

class ValueTree {
  public:
    // Parses the first value at or after from in buf, below to: white-space
    // and comments skipped, a closer with no opener of its kind stepped over,
    // a closer closing the innermost opener of its kind and what is open
    // inside it ("<< /A [1 >>"), a non-name where a key belongs stepped over
    // as a whole value ("/Length 17]"), a key without a value dropped. A
    // value cut short keeps what was read. Replaces what the tree held.
    [[nodiscard]] ParseResult parse(Bytes buf, std::int64_t from, std::int64_t to);
    [[nodiscard]] ParseResult parse(const TextSpan& s) { return parse(s.buf, s.from, s.to); }
    // The same walk, building the value and its own parts only: a dictionary
    // or array among the parts is a node of its kind with its extent and
    // closed(), but without parts of its own (size() 0, get() absent), to be
    // parsed from its span when it is looked into. For a reader that looks
    // up a few keys of many dictionaries.
    [[nodiscard]] ParseResult parse_top_level(const TextSpan& s);
    // parse_top_level of s as one more root: what the tree held stays, and
    // so do the views of it. Absent when s holds no value.
    ValueView add_top_level(const TextSpan& s);
    // Room for n nodes before the tree grows.
    void reserve(std::size_t n) { nodes_.reserve(n); }

    // The value parsed last; absent when there was none.
    ValueView root() const { return nodes_.empty() ? ValueView() : ValueView(this, 0, 0); }
    Bytes buf() const { return bufs_.empty() ? Bytes() : bufs_.back(); }

  private:
    friend class ValueView;
    template <bool Build, bool Lookup>
    friend class ValueParser;
    friend TextSpan find_own_entry(const TextSpan& dict, std::string_view key, ValueTree& scratch);

    // 32 bytes: a container has no number, so its end index takes the
    // number's place, and a scalar's subtree is the node alone.
    struct Node {
        std::int64_t start = 0, end = 0;
        union {
            std::int64_t i;
            double r;
            std::int32_t next;  // a container's: the index just past its subtree
        } num{0};
        std::int32_t count = 0;  // elements or entries; a reference's generation
        ValueKind kind = ValueKind::Null;
        bool closed = true;
    };
    static bool is_container(ValueKind k) { return k == ValueKind::Array || k == ValueKind::Dict; }
    // The index just past node i's subtree.
    std::int32_t next_of(std::int32_t i) const {
        const Node& n = nodes_[static_cast<std::size_t>(i)];
        return is_container(n.kind) ? n.num.next : i + 1;
    }

    std::vector<Node> nodes_;
    std::vector<Bytes> bufs_;  // per root, a run of roots in one buffer sharing one
};

struct ValueView::Entry {
    ValueView key;  // a Name
    ValueView value;
    std::string_view name() const { return key.name(); }
};

// The parts of an array (Element = ValueView) or of a dictionary (Element =
// Entry), in text order.
template <class Element>
class ValueView::Parts {
  public:
    class iterator {
      public:
        Element operator*() const;
        iterator& operator++();
        bool operator!=(const iterator& o) const { return index_ != o.index_; }

      private:
        friend class Parts;
        iterator(const ValueTree* t, std::int32_t i, std::int32_t root)
            : tree_(t), index_(i), root_(root) {}
        const ValueTree* tree_;
        std::int32_t index_;
        std::int32_t root_;
    };
    iterator begin() const { return iterator(tree_, first_, root_); }
    iterator end() const { return iterator(tree_, last_, root_); }

  private:
    friend class ValueView;
    Parts(const ValueTree* t, std::int32_t first, std::int32_t last, std::int32_t root)
        : tree_(t), first_(first), last_(last), root_(root) {}
    const ValueTree* tree_;
    std::int32_t first_, last_, root_;
};

template <>
ValueView ValueView::Items::iterator::operator*() const;
template <>
ValueView::Items::iterator& ValueView::Items::iterator::operator++();
template <>
ValueView::Entry ValueView::Entries::iterator::operator*() const;
template <>
ValueView::Entries::iterator& ValueView::Entries::iterator::operator++();

// The extent of the first value at or after from, by the same walk as
// ValueTree::parse but building nothing (no limit on parts).
[[nodiscard]] ParseResult value_extent(Bytes buf, std::int64_t from, std::int64_t to);
// The same for the value whose first token (at or after from) is first.
[[nodiscard]] inline ParseResult value_extent(Bytes buf, const Token& first, std::int64_t to);

// value_extent of a dictionary or array: first is its opening token.
[[nodiscard]] ParseResult container_extent(Bytes buf, const Token& first, std::int64_t to);

// Most values asked for are one token: they need no walk.
inline ParseResult value_extent(Bytes buf, const Token& first, std::int64_t to) {
    switch (first.kind) {
        case TokKind::End:
            return ParseResult{ParseStatus::None, first.start, first.start};
        case TokKind::DictOpen:
        case TokKind::ArrOpen:
            return container_extent(buf, first, to);
        default:
            break;
    }
    std::int64_t end = first.end;
    if (is_digits_token(buf, first)) {
        const std::int64_t r = reference_end(buf, first, to);
        if (r >= 0) end = r;
    }
    return ParseResult{ParseStatus::Ok, first.start, end};
}

// The value of key among the own entries of the value that starts dict (what
// get gives), parsed into scratch only when the key's bytes occur in dict:
// for one lookup in a dictionary most of whose kind lack the key, and walked
// only up to the entry. Empty when the key is absent. scratch holds no whole
// value afterwards.
TextSpan find_own_entry(const TextSpan& dict, std::string_view key, ValueTree& scratch);

// Appends v in canonical form: numbers as the library prints them
// (format_number.h), names and strings as written, "[a b]", "<< /K v >>",
// "N G R". An absent value writes nothing.
void write_value(const ValueView& v, std::string& out);

// The framing of the canonical form, shared by the writer of an editable
// copy (editable_value.h): an array's items, each written by write_item,
// between brackets and one space apart.
template <class Items, class WriteItem>
void write_array_of(const Items& items, std::string& out, WriteItem write_item) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ' ';
        first = false;
        write_item(item);
    }
    out += ']';
}
inline constexpr std::string_view kDictOpen = "<<";
inline constexpr std::string_view kDictClose = " >>";
// A dictionary entry's key (given without its slash) with the spaces around
// it; its value follows.
inline void write_key(std::string_view name, std::string& out) {
    out += " /";
    out += name;
    out += ' ';
}

}  // namespace vellix
