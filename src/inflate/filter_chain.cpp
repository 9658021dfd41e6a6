// Reading the filter values into steps, and running them.
#include "inflate/filter_chain.h"

#include <algorithm>

#include "inflate/ascii85.h"
#include "inflate/ascii_hex.h"
#include "inflate/flate_decode.h"
#include "inflate/inflate.h"
#include "inflate/lzw.h"
#include "inflate/run_length.h"
#include "lex/string_bytes.h"
#include "lex/value.h"

namespace vellix {
namespace {

// A chain longer than this is no producer's: each step costs a pass.
constexpr std::size_t kMaxSteps = 8;

FilterKind kind_of(std::string_view n) {
    if (n == "FlateDecode" || n == "Fl") return FilterKind::Flate;
    if (n == "LZWDecode" || n == "LZW") return FilterKind::Lzw;
    if (n == "ASCIIHexDecode" || n == "AHx") return FilterKind::AsciiHex;
    if (n == "ASCII85Decode" || n == "A85") return FilterKind::Ascii85;
    if (n == "RunLengthDecode" || n == "RL") return FilterKind::RunLength;
    if (n == "Crypt") return FilterKind::Identity;  // settled by its parameters
    return FilterKind::Other;
}

// An integer parameter, or fallback when absent or not an integer.
std::int64_t int_param(const ValueView& parms, std::string_view key, std::int64_t fallback) {
    return parms.is_dict() ? parms.get(key).integer().value_or(fallback) : fallback;
}

void apply_parms(FilterStep& s, const ValueView& parms) {
    if (s.kind == FilterKind::Identity) {
        // A Crypt filter decodes nothing only when it is the Identity one
        // (its default); any other is a handler's, unknown here.
        const ValueView n = parms.is_dict() ? parms.get("Name") : ValueView();
        const auto name = n ? decoded_name(n) : std::optional<std::string>("Identity");
        if (!name || *name != "Identity") s.kind = FilterKind::Other;
        return;
    }
    if (s.kind != FilterKind::Flate && s.kind != FilterKind::Lzw) return;
    s.predictor.predictor = int_param(parms, "Predictor", 1);
    s.predictor.colors = int_param(parms, "Colors", 1);
    s.predictor.bits = int_param(parms, "BitsPerComponent", 8);
    s.predictor.columns = int_param(parms, "Columns", 1);
    s.early_change = int_param(parms, "EarlyChange", 1) != 0;
    if (!predictor_supported(s.predictor)) s.kind = FilterKind::Other;
}

DecodeEnd run_step(const FilterStep& s, Bytes in, ByteBuf& out) {
    switch (s.kind) {
        case FilterKind::Flate:
            return flate_decode(in, out);
        case FilterKind::Lzw:
            return lzw_decode(in, out, s.early_change);
        case FilterKind::AsciiHex:
            return ascii_hex_decode(in, out);
        case FilterKind::Ascii85:
            return ascii85_decode(in, out);
        case FilterKind::RunLength:
            return run_length_decode(in, out);
        case FilterKind::Identity:
            out.append(in.data(), in.size());
            return out.failed() ? DecodeEnd::TooLarge : DecodeEnd::Complete;
        case FilterKind::Other:
            break;
    }
    return DecodeEnd::Malformed;
}

// The worse of two ends: a damage met earlier in the chain stays reported.
DecodeEnd worse(DecodeEnd a, DecodeEnd b) {
    return static_cast<int>(b) > static_cast<int>(a) ? b : a;
}

}  // namespace

std::optional<std::vector<FilterStep>> filter_steps(std::string_view filter,
                                                    std::string_view decode_parms) {
    ValueTree ft, pt;
    (void)ft.parse(TextSpan{as_bytes(filter), 0, static_cast<std::int64_t>(filter.size())});
    (void)pt.parse(
        TextSpan{as_bytes(decode_parms), 0, static_cast<std::int64_t>(decode_parms.size())});
    const ValueView f = ft.root(), p = pt.root();
    std::vector<FilterStep> steps;
    const auto add = [&](const ValueView& name, const ValueView& parms) {
        const auto n = decoded_name(name);
        if (!name.is(ValueKind::Name) || !n) return false;
        FilterStep s;
        s.kind = kind_of(*n);
        s.name = *n;
        apply_parms(s, parms);
        steps.push_back(std::move(s));
        return true;
    };
    if (f.is(ValueKind::Name)) {
        if (!add(f, p.is_array() ? p.at(0) : p)) return std::nullopt;
        return steps;
    }
    if (!f.is_array() || f.size() > static_cast<std::int64_t>(kMaxSteps)) return std::nullopt;
    std::int64_t i = 0;
    for (const ValueView name : f.items()) {
        if (!add(name, p.is_array() ? p.at(i) : (i == 0 ? p : ValueView()))) return std::nullopt;
        ++i;
    }
    return steps;
}

const FilterStep* undecodable_step(const std::vector<FilterStep>& steps) {
    for (const FilterStep& s : steps)
        if (s.kind == FilterKind::Other) return &s;
    return nullptr;
}

ChainEnd decode_steps(const std::vector<FilterStep>& steps, Bytes in, ByteBuf& out) {
    ChainEnd result;
    const std::uint64_t start = out.len();
    // Each step but the last decodes into a buffer of its own, bounded as
    // out is.
    const std::uint64_t room = out.limit() > start + 1 ? out.limit() - start : 1;
    ByteBuf a(room), b(room);
    Bytes data = in;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const bool last = k + 1 == steps.size();
        ByteBuf& dest = last ? out : (k % 2 == 0 ? a : b);
        if (!last) dest.reuse(room);
        FilterStep plain = steps[k];
        plain.predictor.predictor = 1;
        const bool predicted = steps[k].predictor.predictor != 1;
        // With a predictor, the step decodes into a buffer of its own and
        // the rows are undone into dest.
        ByteBuf rows(room);
        DecodeEnd e = run_step(plain, data, predicted ? rows : dest);
        if (e != DecodeEnd::TooLarge && predicted) {
            const DecodeEnd u = unpredict(
                steps[k].predictor, Bytes(rows.data() ? rows.data() : nullptr, rows.len()), dest);
            e = worse(e, u);
        }
        if (e == DecodeEnd::TooLarge) {
            if (!out.failed()) out.reserve(out.limit());  // fails out: the limit was reached
            return ChainEnd{DecodeEnd::TooLarge, steps[k].name};
        }
        if (e != DecodeEnd::Complete && result.end == DecodeEnd::Complete) {
            result.end = e;
            result.at = steps[k].name;
        }
        if (!last) data = Bytes(dest.data() ? dest.data() : nullptr, dest.len());
    }
    if (steps.empty()) out.append(in.data(), in.size());
    if (out.failed()) return ChainEnd{DecodeEnd::TooLarge, steps.empty() ? "" : steps.back().name};
    return result;
}

}  // namespace vellix
