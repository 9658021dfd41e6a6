// Fuzz target: the value parser on arbitrary object text. The tree must agree
// with the extent-only walk, with the top-level parse (alone and as a further
// root of a tree) and with the one-key lookup, every node
// must lie inside its parent in text order, and the canonical text of a whole
// value must read back to itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "lex/value.h"

namespace {

using vellix::ValueKind;
using vellix::ValueView;

// Checks v's children; false when a part of v is cut short or prints cut
// (a real of 10^15 and more), so that its canonical text cannot read back.
bool check_tree(const ValueView& v, int depth) {
    // Containers nest at most kMaxValueDepth deep; the deepest may hold scalars.
    if (v.is_array() || v.is_dict())
        vfuzz::check(depth <= vellix::kMaxValueDepth, "depth within the limit");
    bool whole = v.closed();
    if (const auto r = v.number(); r && v.is(ValueKind::Real) && !(std::fabs(*r) < 1e15))
        whole = false;
    std::int64_t at = v.span().from;
    std::int64_t n = 0;
    const auto inside = [&](const ValueView& c) {
        vfuzz::check(c.span().from >= at && c.span().to <= v.span().to, "a part lies inside");
        at = c.span().to;
        if (!check_tree(c, depth + 1)) whole = false;
        ++n;
    };
    if (v.is_array()) {
        for (const ValueView c : v.items()) inside(c);
    } else if (v.is_dict()) {
        for (const ValueView::Entry& e : v.entries()) {
            vfuzz::check(e.key.is(ValueKind::Name), "a key is a name");
            inside(e.key);
            inside(e.value);
            --n;
        }
    }
    vfuzz::check(n == v.size(), "size counts the parts");
    return whole;
}

// The top-level parse's root has the whole parse's own parts.
void check_same_parts(const ValueView& full, const ValueView& top) {
    vfuzz::check(full.kind() == top.kind() && full.span().from == top.span().from &&
                     full.span().to == top.span().to && full.closed() == top.closed() &&
                     full.size() == top.size(),
                 "the top-level root is the whole root");
    if (full.is_dict()) {
        auto t = top.entries().begin();
        for (const ValueView::Entry& e : full.entries()) {
            const ValueView::Entry o = *t;
            ++t;
            vfuzz::check(e.key.text() == o.key.text() && e.value.text() == o.value.text() &&
                             e.value.kind() == o.value.kind() &&
                             e.value.closed() == o.value.closed(),
                         "the top-level entries are the whole entries");
        }
    } else if (full.is_array()) {
        auto t = top.items().begin();
        for (const ValueView v : full.items()) {
            const ValueView o = *t;
            ++t;
            vfuzz::check(v.text() == o.text() && v.kind() == o.kind() && v.closed() == o.closed(),
                         "the top-level items are the whole items");
        }
    }
}

std::string canonical(const std::string& text) {
    vellix::ValueTree t;
    (void)t.parse(vellix::as_bytes(text), 0, static_cast<std::int64_t>(text.size()));
    std::string out;
    vellix::write_value(t.root(), out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vellix::Bytes in(data, size);
    const auto len = static_cast<std::int64_t>(size);
    vellix::ValueTree tree;
    const vellix::ParseResult r = tree.parse(in, 0, len);
    const vellix::ParseResult e = vellix::value_extent(in, 0, len);
    vfuzz::check(r.start == e.start && r.end == e.end &&
                     (r.status == e.status || r.status == vellix::ParseStatus::TooLarge),
                 "the tree and the extent walk agree");
    vfuzz::check(r.start <= r.end && r.end <= len, "the value lies in the text");
    if (r.status == vellix::ParseStatus::None) {
        vfuzz::check(!tree.root(), "no value, no root");
        return 0;
    }
    const ValueView root = tree.root();
    vfuzz::check(root.span().from == r.start && root.span().to == r.end,
                 "the root spans the value");
    const bool whole = check_tree(root, 1) && r.ok();
    if (r.status != vellix::ParseStatus::TooLarge) {
        vellix::ValueTree top;
        const vellix::ParseResult t = top.parse_top_level(vellix::TextSpan{in, 0, len});
        vfuzz::check(t.start == r.start && t.end == r.end && t.status == r.status,
                     "the top-level parse has the whole extent");
        check_same_parts(root, top.root());
        // As a further root, after another value in another buffer.
        const std::string other = "<< /A [1] >>";
        vellix::ValueTree forest;
        const ValueView a = forest.add_top_level(
            {vellix::as_bytes(other), 0, static_cast<std::int64_t>(other.size())});
        check_same_parts(root, forest.add_top_level(vellix::TextSpan{in, 0, len}));
        vfuzz::check(a.get("A").text() == "[1]", "an earlier root keeps its view");
    }
    // The one-key lookup finds what the tree's own-key lookup finds.
    if (root.is_dict()) {
        const vellix::TextSpan text{in, 0, len};
        vellix::ValueTree scratch;
        for (const ValueView::Entry& entry : root.entries()) {
            const vellix::TextSpan got = vellix::find_own_entry(text, entry.name(), scratch);
            const vellix::TextSpan want = root.get(entry.name()).span();
            vfuzz::check(got.from == want.from && got.to == want.to,
                         "find_own_entry agrees with get");
        }
    }
    std::string once;
    vellix::write_value(root, once);
    // Numbers settle after one more round ("0.00001" prints "0.0000", which
    // reads back as 0 and prints "0.0").
    if (whole) {
        const std::string twice = canonical(once);
        vfuzz::check(canonical(twice) == twice, "canonical text reads back to itself");
    }
    return 0;
}
