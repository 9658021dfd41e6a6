// The tolerant value parser: one walk over tokens with the open containers on
// an explicit stack, building the node tree (or only the extent).
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "lex/byte_search.h"
#include "lex/token.h"
#include "lex/value.h"

namespace vellix {
namespace {

// The number a Regular token stands for, when it is one: an optional sign,
// then digits with at most one '.', at least one digit. An integer too large
// for 64 bits is a real.
struct Number {
    bool is_number = false;
    bool is_real = false;
    std::int64_t i = 0;
    double r = 0;
};

Number read_number(std::string_view w) {
    Number n;
    std::size_t p = 0;
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) p = 1;
    bool digit = false, dot = false;
    for (std::size_t k = p; k < w.size(); ++k) {
        if (w[k] >= '0' && w[k] <= '9') {
            digit = true;
        } else if (w[k] == '.' && !dot) {
            dot = true;
        } else {
            return n;
        }
    }
    if (!digit) return n;
    // from_chars takes no '+', and a '-' only in front of what it reads.
    const bool negative = p == 1 && w[0] == '-';
    const std::string_view body = w.substr(p);
    const char* b = body.data();
    const char* e = b + body.size();
    n.is_number = true;
    if (!dot && body.size() <= 18) {  // cannot overflow: no call needed
        std::int64_t v = 0;
        for (const char c : body) v = v * 10 + (c - '0');
        n.i = negative ? -v : v;
        return n;
    }
    if (!dot) {
        std::uint64_t u = 0;
        const auto [ptr, ec] = std::from_chars(b, e, u);
        const std::uint64_t most = static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1U : 0U);
        if (ec == std::errc() && ptr == e && u <= most) {
            n.i = negative ? static_cast<std::int64_t>(0 - u) : static_cast<std::int64_t>(u);
            return n;
        }
    }
    n.is_real = true;
    double d = 0;
    std::from_chars(b, e, d);  // out of range gives no value: 0, or the digits as read
    n.r = negative ? -d : d;
    return n;
}

}  // namespace

// Build: false walks the same tokens for the extent only.
// Lookup: the walk of find_own_entry, stopping at its entry.
template <bool Build, bool Lookup>
class ValueParser {
  public:
    // Nodes are made for values at most build_depth levels inside the first.
    ValueParser(ValueTree* tree, Bytes buf, std::int64_t to, int build_depth = kMaxValueDepth)
        : tree_(tree),
          buf_(buf),
          to_(to),
          build_depth_(build_depth),
          base_(Build ? tree->nodes_.size() : 0) {}

    // Inlined into its one caller per kind: the extent is asked for per
    // dictionary entry, and the call would cost as much as a short walk.
    [[gnu::always_inline]] inline ParseResult run(Token t);

    // Stops the walk once the first own entry of the outermost dictionary
    // named key is complete (its value's node is found()): a lookup needs
    // nothing further, and nothing further changes that entry.
    void stop_at(std::string_view key) { stop_key_ = key; }
    std::int32_t found() const { return found_; }

  private:
    using Node = ValueTree::Node;
    struct Frame {
        std::int32_t node;  // -1 when not built (Build false, or stepped over)
        bool dict;
        bool want_key;
        bool parts_built;  // the node's parts are nodes too
    };

    bool building() const { return Build && discard_from_ > depth_ && depth_ <= build_depth_; }
    std::int32_t emit(ValueKind kind, std::int64_t start, std::int64_t end);
    // Appends n, while building: its index.
    [[gnu::always_inline]] inline std::int32_t add(const Node& n);
    [[gnu::always_inline]] inline void scalar(const Token& t, std::int64_t ref_end,
                                              std::int64_t gen);
    // One value (or stepped-over token) done at the current level.
    [[gnu::always_inline]] inline void value_done(bool counted);
    [[gnu::always_inline]] inline void close_level(std::int64_t end, bool closed);
    void close_all(std::int64_t end) {
        while (depth_ > 0) close_level(end, false);
    }
    [[gnu::always_inline]] inline bool push(const Token& t);
    // Walks the parts of the container just opened, none of which is
    // built, for its extent only: true with pos past the closer that closed
    // it, false with t the token the main walk takes on (the end, a framing
    // keyword, a closer of an outer level, an opener past the depth limit).
    bool skip_parts(std::int64_t& pos, Token& t);
    // The token at or after pos: the one looked ahead at when it starts there.
    Token next(std::int64_t pos) {
        if (ahead_n_ > 0 && ahead_[0].start >= pos) {
            const Token t = ahead_[0];
            ahead_[0] = ahead_[1];
            --ahead_n_;
            return t;
        }
        ahead_n_ = 0;
        return next_token(buf_, pos, to_);
    }
    // When the digits token t starts "N G R" or "N R": the position past the
    // R (and G through gen), else -1. The tokens looked at are kept for next().
    [[gnu::always_inline]] inline std::int64_t reference(const Token& t, std::int64_t& gen);

    ValueTree* tree_;
    Bytes buf_;
    std::int64_t to_;
    int build_depth_;
    std::size_t base_;   // the nodes the tree held before
    bool full_ = false;  // kMaxValueNodes nodes made
    std::string_view stop_key_;
    std::int32_t found_ = -1;                  // the node of stop_key_'s value, once complete
    std::array<Frame, kMaxValueDepth> stack_;  // only levels below depth_ are read
    int depth_ = 0;
    // Levels from here up are a value stepped over where a key belongs.
    int discard_from_ = std::numeric_limits<int>::max();
    std::array<Token, 2> ahead_;  // the first ahead_n_ are looked-ahead tokens
    int ahead_n_ = 0;
};

template <bool Build, bool Lookup>
std::int64_t ValueParser<Build, Lookup>::reference(const Token& t, std::int64_t& gen) {
    const auto is_r = [&](const Token& k) {
        return k.kind == TokKind::Regular && k.end - k.start == 1 &&
               buf_[static_cast<std::size_t>(k.start)] == 'R';
    };
    const Token t2 = next(t.end);
    if (is_r(t2)) return t2.end;
    ahead_[0] = t2;
    ahead_n_ = 1;
    if (!is_digits_token(buf_, t2)) return -1;
    const Token t3 = next_token(buf_, t2.end, to_);
    if (is_r(t3)) {
        ahead_n_ = 0;
        gen = digits_value(buf_, t2);
        return t3.end;
    }
    ahead_[1] = t3;
    ahead_n_ = 2;
    return -1;
}

template <bool Build, bool Lookup>
std::int32_t ValueParser<Build, Lookup>::add(const Node& n) {
    auto& nodes = tree_->nodes_;
    const auto index = static_cast<std::int32_t>(nodes.size());
    nodes.push_back(n);
    if (ValueTree::is_container(n.kind)) nodes.back().num.next = index + 1;
    if (nodes.size() - base_ >= static_cast<std::size_t>(kMaxValueNodes)) full_ = true;
    return index;
}

template <bool Build, bool Lookup>
std::int32_t ValueParser<Build, Lookup>::emit(ValueKind kind, std::int64_t start,
                                              std::int64_t end) {
    if (!building()) return -1;
    return add(Node{start, end, {0}, 0, kind, true});
}

template <bool Build, bool Lookup>
void ValueParser<Build, Lookup>::value_done(bool counted) {
    if (!Build || depth_ == 0) return;  // the extent needs no keys
    Frame& f = stack_[static_cast<std::size_t>(depth_ - 1)];
    if (f.dict) {
        if (!counted) return;  // stepped over: a key is still wanted
        f.want_key = !f.want_key;
        if (f.want_key && f.parts_built) {
            auto& nodes = tree_->nodes_;
            ++nodes[static_cast<std::size_t>(f.node)].count;
            // An entry of the outermost level is complete: its value is the
            // last node, its key the one before (the parts have no parts).
            if (Lookup && depth_ == 1 && build_depth_ == 1) {
                const Node& k = nodes[nodes.size() - 2];
                if (as_view(buf_, k.start + 1, k.end) == stop_key_)
                    found_ = static_cast<std::int32_t>(nodes.size() - 1);
            }
        }
    } else if (f.parts_built) {
        ++tree_->nodes_[static_cast<std::size_t>(f.node)].count;
    }
}

template <bool Build, bool Lookup>
void ValueParser<Build, Lookup>::close_level(std::int64_t end, bool closed) {
    if constexpr (!Build) {
        --depth_;
        return;
    }
    const Frame f = stack_[static_cast<std::size_t>(--depth_)];
    const bool discarded = discard_from_ <= depth_;
    if (discard_from_ >= depth_) discard_from_ = std::numeric_limits<int>::max();
    if constexpr (Build) {
        if (f.node >= 0) {
            auto& nodes = tree_->nodes_;
            // A key whose value never came is dropped.
            if (f.dict && !f.want_key && f.parts_built) {
                nodes.pop_back();
                full_ = nodes.size() - base_ >= static_cast<std::size_t>(kMaxValueNodes);
            }
            Node& n = nodes[static_cast<std::size_t>(f.node)];
            n.end = end;
            n.closed = closed;
            n.num.next = static_cast<std::int32_t>(nodes.size());
        }
    }
    value_done(!discarded);
}

template <bool Build, bool Lookup>
void ValueParser<Build, Lookup>::scalar(const Token& t, std::int64_t ref_end, std::int64_t gen) {
    if (!building()) return;
    Node n{t.start, t.end, {0}, 0, ValueKind::Other, true};
    if (ref_end >= 0) {
        n.kind = ValueKind::Ref;
        n.end = ref_end;
        n.num.i = digits_value(buf_, t);
        n.count = static_cast<std::int32_t>(gen > INT32_MAX ? INT32_MAX : gen);
    } else if (t.kind == TokKind::Name) {
        n.kind = ValueKind::Name;
    } else if (t.kind == TokKind::String) {
        n.kind = ValueKind::String;
        n.closed = !t.open;
    } else if (const std::string_view w = token_text(buf_, t); w == "null") {
        n.kind = ValueKind::Null;
    } else if (w == "true" || w == "false") {
        n.kind = ValueKind::Bool;
        n.num.i = w == "true";
    } else if (const Number v = read_number(w); v.is_number) {
        n.kind = v.is_real ? ValueKind::Real : ValueKind::Integer;
        if (v.is_real) {
            n.num.r = v.r;
        } else {
            n.num.i = v.i;
        }
    }
    add(n);
}

template <bool Build, bool Lookup>
bool ValueParser<Build, Lookup>::push(const Token& t) {
    if (depth_ == kMaxValueDepth) return false;
    const bool dict = t.kind == TokKind::DictOpen;
    if (Build && depth_ > 0) {
        const Frame& up = stack_[static_cast<std::size_t>(depth_ - 1)];
        if (up.dict && up.want_key && discard_from_ > depth_) discard_from_ = depth_;
    }
    const std::int32_t node = emit(dict ? ValueKind::Dict : ValueKind::Array, t.start, t.end);
    const bool parts_built = node >= 0 && depth_ < build_depth_;
    stack_[static_cast<std::size_t>(depth_++)] = Frame{node, dict, dict, parts_built};
    return true;
}

template <bool Build, bool Lookup>
bool ValueParser<Build, Lookup>::skip_parts(std::int64_t& pos, Token& t) {
    const int level = depth_ - 1;  // the container's
    while (true) {
        t = next(pos);
        switch (t.kind) {
            case TokKind::End:
                return false;
            case TokKind::DictOpen:
            case TokKind::ArrOpen:
                if (depth_ == kMaxValueDepth) return false;
                stack_[static_cast<std::size_t>(depth_++)] =
                    Frame{-1, t.kind == TokKind::DictOpen, false, false};
                break;
            case TokKind::DictClose:
            case TokKind::ArrClose: {
                const bool dict = t.kind == TokKind::DictClose;
                int l = depth_ - 1;
                while (l >= 0 && stack_[static_cast<std::size_t>(l)].dict != dict) --l;
                if (l < 0) break;             // stray: stepped over
                if (l < level) return false;  // closes an outer level too
                if (l > level) {
                    depth_ = l;  // closes inner levels, of which nothing is built
                    break;
                }
                depth_ = level + 1;
                close_level(t.end, true);
                pos = t.end;
                return true;
            }
            default:
                if (is_framing_keyword(buf_, t)) return false;
                break;
        }
        pos = t.end;
    }
}

template <bool Build, bool Lookup>
ParseResult ValueParser<Build, Lookup>::run(Token t) {
    ParseResult res{ParseStatus::Ok, t.start, t.start};
    if (t.kind == TokKind::End) {
        res.status = ParseStatus::None;
        return res;
    }
    while (true) {
        if constexpr (Lookup) {
            if (found_ >= 0) {
                res.end = t.start;  // cut short: the tree is no whole value
                return res;
            }
        }
        if (depth_ > 0) {
            if (t.kind == TokKind::End || is_framing_keyword(buf_, t)) {
                close_all(t.start);
                res.status = ParseStatus::Unclosed;
                res.end = t.start;
                return res;
            }
            if constexpr (Build) {
                if (full_) {
                    close_all(t.start);
                    res.status = ParseStatus::TooLarge;
                    res.end = t.start;
                    return res;
                }
            }
        }
        const std::int64_t pos = t.end;
        if (t.kind == TokKind::DictOpen || t.kind == TokKind::ArrOpen) {
            if (!push(t)) {
                close_all(t.start);
                res.status = ParseStatus::TooDeep;
                res.end = t.start;
                return res;
            }
            if (!stack_[static_cast<std::size_t>(depth_ - 1)].parts_built) {
                std::int64_t after = pos;
                if (!skip_parts(after, t)) continue;
                if (depth_ == 0) {
                    res.end = after;
                    return res;
                }
                t = next(after);
                continue;
            }
        } else if ((t.kind == TokKind::DictClose || t.kind == TokKind::ArrClose) && depth_ > 0) {
            const bool dict = t.kind == TokKind::DictClose;
            int level = depth_ - 1;
            while (level >= 0 && stack_[static_cast<std::size_t>(level)].dict != dict) --level;
            const Frame& top = stack_[static_cast<std::size_t>(depth_ - 1)];
            if (level >= 0) {
                while (depth_ > level + 1) close_level(t.start, false);
                close_level(t.end, true);
            } else if (Build && top.dict && !top.want_key) {
                // Where a value belongs, a stray closer is the value.
                emit(ValueKind::Other, t.start, t.end);
                value_done(true);
            }
        } else {
            // Inside a container a reference is three scalars to the extent;
            // only the nodes made and the top level need to know it is one.
            std::int64_t ref_end = -1, gen = 0;
            if ((building() || depth_ == 0) && is_digits_token(buf_, t))
                ref_end = reference(t, gen);
            const bool is_key = Build && depth_ > 0 &&
                                stack_[static_cast<std::size_t>(depth_ - 1)].dict &&
                                stack_[static_cast<std::size_t>(depth_ - 1)].want_key;
            if (is_key && t.kind != TokKind::Name) {
                value_done(false);  // a stray token where a key belongs
            } else {
                scalar(t, ref_end, gen);
                value_done(true);
            }
            if (ref_end >= 0) {
                if (depth_ == 0) {
                    res.end = ref_end;
                    return res;
                }
                t = next(ref_end);
                continue;
            }
        }
        if (depth_ == 0) {
            res.end = pos;
            return res;
        }
        t = next(pos);
    }
}

ParseResult ValueTree::parse(Bytes buf, std::int64_t from, std::int64_t to) {
    nodes_.clear();
    bufs_.assign(1, buf);
    if (to > ssize(buf)) to = ssize(buf);
    return ValueParser<true, false>(this, buf, to).run(next_token(buf, from, to));
}

ParseResult ValueTree::parse_top_level(const TextSpan& s) {
    nodes_.clear();
    bufs_.assign(1, s.buf);
    const std::int64_t to = std::min(s.to, ssize(s.buf));
    return ValueParser<true, false>(this, s.buf, to, 1).run(next_token(s.buf, s.from, to));
}

ValueView ValueTree::add_top_level(const TextSpan& s) {
    if (bufs_.empty() || bufs_.back().data() != s.buf.data() || bufs_.back().size() != s.buf.size())
        bufs_.push_back(s.buf);
    // Node indices are 32-bit: a tree that would pass them takes no more.
    if (nodes_.size() > static_cast<std::size_t>(INT32_MAX - kMaxValueNodes)) return {};
    const auto index = static_cast<std::int32_t>(nodes_.size());
    const std::int64_t to = std::min(s.to, ssize(s.buf));
    (void)ValueParser<true, false>(this, s.buf, to, 1).run(next_token(s.buf, s.from, to));
    if (nodes_.size() == static_cast<std::size_t>(index)) return {};
    return ValueView(this, index, static_cast<std::int32_t>(bufs_.size() - 1));
}

ParseResult value_extent(Bytes buf, std::int64_t from, std::int64_t to) {
    return value_extent(buf, next_token(buf, from, to), to);
}

TextSpan find_own_entry(const TextSpan& dict, std::string_view key, ValueTree& scratch) {
    // A key is a name token: where the slash and the key's bytes occur
    // nowhere, no entry can match, and the parse is spared.
    char slashed[64];
    if (key.size() < sizeof slashed) {
        slashed[0] = '/';
        std::memcpy(slashed + 1, key.data(), key.size());
        if (search_bytes(dict.buf, dict.from, dict.to, std::string_view(slashed, key.size() + 1)) <
            0)
            return {};
    }
    // The tree's own answer: a closer further on may end a value early
    // ("<< /A [1 >>"), which only a walk from the dictionary's start sees.
    // The walk stops at the entry: what follows cannot change it.
    scratch.nodes_.clear();
    scratch.bufs_.assign(1, dict.buf);
    const std::int64_t to = std::min(dict.to, ssize(dict.buf));
    ValueParser<true, true> p(&scratch, dict.buf, to, 1);
    p.stop_at(key);
    (void)p.run(next_token(dict.buf, dict.from, to));
    if (p.found() < 0) return {};
    const auto& n = scratch.nodes_[static_cast<std::size_t>(p.found())];
    return TextSpan{dict.buf, n.start, n.end};
}

ParseResult container_extent(Bytes buf, const Token& first, std::int64_t to) {
    if (to > ssize(buf)) to = ssize(buf);
    return ValueParser<false, false>(nullptr, buf, to).run(first);
}

}  // namespace vellix
