// Reading the node tree: kinds, scalars, lookups by own key, iteration, and
// the canonical writer.
#include "lex/value.h"

#include "base/format_number.h"
#include "lex/tokens.h"

namespace vellix {

// An element is one subtree; an entry is a key node and its value's subtree.
template <>
ValueView ValueView::Items::iterator::operator*() const {
    return ValueView(tree_, index_, root_);
}

template <>
ValueView::Items::iterator& ValueView::Items::iterator::operator++() {
    index_ = tree_->next_of(index_);
    return *this;
}

template <>
ValueView::Entry ValueView::Entries::iterator::operator*() const {
    return Entry{ValueView(tree_, index_, root_), ValueView(tree_, index_ + 1, root_)};
}

template <>
ValueView::Entries::iterator& ValueView::Entries::iterator::operator++() {
    index_ = tree_->next_of(index_ + 1);
    return *this;
}

ValueKind ValueView::kind() const {
    // A view without a tree reads as Null, which lets lookups return an empty view that can be
    // queried further.
    return tree_ ? tree_->nodes_[static_cast<std::size_t>(index_)].kind : ValueKind::Null;
}

bool ValueView::closed() const {
    return tree_ && tree_->nodes_[static_cast<std::size_t>(index_)].closed;
}

TextSpan ValueView::span() const {
    if (!tree_) return {};
    const auto& n = tree_->nodes_[static_cast<std::size_t>(index_)];
    // Node offsets are relative to one of the tree's buffers, and root_ says which. Each view
    // derived from this one must therefore carry the same root_.
    return TextSpan{tree_->bufs_[static_cast<std::size_t>(root_)], n.start, n.end};
}

std::optional<bool> ValueView::boolean() const {
    if (!is(ValueKind::Bool)) return std::nullopt;
    return tree_->nodes_[static_cast<std::size_t>(index_)].num.i != 0;
}

std::optional<std::int64_t> ValueView::integer() const {
    if (!is(ValueKind::Integer)) return std::nullopt;
    return tree_->nodes_[static_cast<std::size_t>(index_)].num.i;
}

std::optional<double> ValueView::number() const {
    if (is(ValueKind::Real)) return tree_->nodes_[static_cast<std::size_t>(index_)].num.r;
    if (is(ValueKind::Integer))
        return static_cast<double>(tree_->nodes_[static_cast<std::size_t>(index_)].num.i);
    return std::nullopt;
}

std::string_view ValueView::name() const {
    if (!is(ValueKind::Name)) return {};
    // The text begins with the slash, which is dropped; #xx escapes stay as written.
    return text().substr(1);
}

std::optional<ObjRef> ValueView::ref() const {
    if (!is(ValueKind::Ref)) return std::nullopt;
    const auto& n = tree_->nodes_[static_cast<std::size_t>(index_)];
    // A Ref node keeps its generation in count, the field that gives the size of arrays and
    // dictionaries. This is why size() has to test the kind first.
    return ObjRef{n.num.i, n.count};
}

std::int64_t ValueView::size() const {
    if (!is(ValueKind::Array) && !is(ValueKind::Dict)) return 0;
    return tree_->nodes_[static_cast<std::size_t>(index_)].count;
}

ValueView ValueView::get(std::string_view key) const {
    if (!is(ValueKind::Dict)) return {};
    // Asked of every dictionary the writer reads: keys compared in place.
    const auto& nodes = tree_->nodes_;
    const std::uint8_t* text = tree_->bufs_[static_cast<std::size_t>(root_)].data();
    const auto want = static_cast<std::int64_t>(key.size()) + 1;
    const std::int32_t last = tree_->next_of(index_);
    for (std::int32_t i = index_ + 1; i < last; i = tree_->next_of(i + 1)) {
        const auto& k = nodes[static_cast<std::size_t>(i)];
        if (k.end - k.start != want) continue;
        // Keys are short: compared here rather than by a call.
        const std::uint8_t* name = text + k.start + 1;
        std::size_t j = 0;
        while (j < key.size() && name[j] == static_cast<std::uint8_t>(key[j])) ++j;
        if (j == key.size()) return ValueView(tree_, i + 1, root_);
    }
    return {};
}

ValueView ValueView::at(std::int64_t i) const {
    if (!is(ValueKind::Array) || i < 0) return {};
    // Elements vary in node count, so the walk starts from the front and costs time in proportion
    // to i. An index past the end falls out of the loop.
    for (const ValueView v : items())
        if (i-- == 0) return v;
    return {};
}

ValueView::Items ValueView::items() const {
    if (!is(ValueKind::Array)) return Items(tree_, 0, 0, 0);
    return Items(tree_, index_ + 1, tree_->next_of(index_), root_);
}

ValueView::Entries ValueView::entries() const {
    if (!is(ValueKind::Dict)) return Entries(tree_, 0, 0, 0);
    return Entries(tree_, index_ + 1, tree_->next_of(index_), root_);
}

void write_value(const ValueView& v, std::string& out) {
    switch (v.kind()) {
        case ValueKind::Null:
            if (v.found()) out += "null";
            return;
        case ValueKind::Bool:
            out += *v.boolean() ? "true" : "false";
            return;
        case ValueKind::Integer:
            out += fmt_ld(*v.integer());
            return;
        case ValueKind::Real: {
            // A real keeps its point: "4" before "R" would read as a reference.
            const std::size_t at = out.size();
            out += fmt_f(*v.number());
            if (out.find('.', at) == std::string::npos) out += ".0";
            return;
        }
        case ValueKind::Ref: {
            const ObjRef r = *v.ref();
            out += fmt_ld(r.num);
            out += ' ';
            out += fmt_ld(r.gen);
            out += " R";
            return;
        }
        case ValueKind::Array:
            write_array_of(v.items(), out,
                           [&out](const ValueView item) { write_value(item, out); });
            return;
        case ValueKind::Dict:
            out += kDictOpen;
            for (const ValueView::Entry& e : v.entries()) {
                write_key(e.name(), out);
                write_value(e.value, out);
            }
            out += kDictClose;
            return;
        case ValueKind::Name:
        case ValueKind::String:
        case ValueKind::Other:
            out += v.text();
            return;
    }
}

}  // namespace vellix
