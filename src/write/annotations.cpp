// Finding the appearances a viewer draws for a page's annotations, and where
// each lands: the /BBox corners mapped by /Matrix, their bounding box fitted
// onto /Rect by a scale and a translation.
#include "write/annotations.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/format_number.h"
#include "lex/tokens.h"
#include "load/object_text.h"
#include "write/placement_matrix.h"

namespace vellix {

// One annotation's placement before any turn for NoRotate.
struct PlacedAnnot {
    AnnotDraw draw;
    bool no_rotate = false;
    double px = 0, py = 0;  // the rectangle's upper-left corner
};

namespace {

// Numbers at or past this size print cut or as "inf" (as in placement).
constexpr double kMaxPrintable = 1e50;

Rect normalised(const double* v) {
    return normalised(Rect{v[0], v[1], v[2], v[3]});
}

bool has_area(const Rect& r) {
    return r.x1 - r.x0 > 0 && r.y1 - r.y0 > 0;
}

using Resolved = ObjCache::Resolved;

// The value of key in the dictionary d, references followed.
Resolved entry(ObjCache& cache, const TextSpan& d, std::string_view key) {
    return cache.resolve(cache.get(d, key));
}

bool is_dict(const Resolved& r) {
    return r.stream == nullptr && r.value.is_dict();
}

// A PDF number: an optional sign, digits with at most one point, within
// the range of a double.
std::optional<double> read_real(const ValueView& v) {
    if (!v.is(ValueKind::Integer) && !v.is(ValueKind::Real)) return std::nullopt;
    const std::string_view t = v.text();
    std::size_t i = 0;
    bool neg = false;
    if (t[0] == '+' || t[0] == '-') neg = t[i++] == '-';
    const char* first = t.data() + i;
    const char* last = t.data() + t.size();
    double d = 0;
    const auto res = std::from_chars(first, last, d, std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(d)) return std::nullopt;
    return neg ? -d : d;
}

// An array of exactly n numbers.
bool read_numbers(ObjCache& cache, const Resolved& r, double* out, int n) {
    if (r.stream != nullptr || !r.value.is_array()) return false;
    const ValueView arr = cache.read(r.value.span());
    if (!arr.closed() || arr.size() != n) return false;
    int k = 0;
    for (const ValueView item : arr.items()) {
        const auto v = read_real(item);
        if (!v) return false;
        out[k++] = *v;
    }
    return true;
}

std::uint32_t annotation_flags(ObjCache& cache, const TextSpan& annot) {
    const Resolved f = entry(cache, annot, "F");
    if (f.stream != nullptr) return 0;
    const auto v = read_real(f.value);
    // Flags are a 32-bit field; a negative value is its two's complement.
    if (!v || std::fabs(*v) >= 4294967296.0) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(*v)));
}

// The page turns clockwise by rotation when shown; the appearance is turned
// as far counter-clockwise about (px, py), after the mapping onto /Rect.
void turn_upright(AnnotDraw& d, double px, double py, std::int64_t rotation) {
    const std::int64_t r = ((rotation % 360) + 360) % 360;
    // m then translate(-p), the turn back, translate(p), as cm takes them.
    d.m = concat(concat(concat(d.m, Matrix::translate(-px, -py)), rotation_matrix((360 - r) % 360)),
                 Matrix::translate(px, py));
}
int hex_value(std::uint8_t c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

TextSpan find_page_annots(ObjCache& cache, const ObjEntry& page) {
    const Resolved annots = cache.resolve(cache.get(page, "Annots"));
    if (annots.stream != nullptr || !annots.value.is_array()) return {};
    return annots.value.span();
}

// Many annotations may share one annotation dictionary, one dictionary of
// states or one appearance: each is read once, so that the work stays
// proportional to the file however often the input names them.
struct AnnotationFinder::Cache {
    std::unordered_map<const std::uint8_t*, std::optional<PlacedAnnot>> annots;
    std::unordered_map<std::int64_t, std::optional<Rect>> boxes;  // /BBox through /Matrix
};

AnnotationFinder::AnnotationFinder(ObjCache& objs)
    : objs_(objs), cache_(std::make_unique<Cache>()) {}

AnnotationFinder::~AnnotationFinder() = default;

// The normal appearance: /AP /N itself when it is a stream, else the state
// of /N that /AS names.
const ObjEntry* AnnotationFinder::normal_appearance(const TextSpan& annot) {
    const Resolved ap = entry(objs_, annot, "AP");
    if (!is_dict(ap)) return nullptr;
    const Resolved n = entry(objs_, ap.value.span(), "N");
    if (n.stream != nullptr) return n.stream;
    if (!is_dict(n)) return nullptr;
    const Resolved as = entry(objs_, annot, "AS");
    if (as.stream != nullptr || !as.value.is(ValueKind::Name)) return nullptr;
    const ValueView v = objs_.get_decoded(n.value.span(), decode_name(as.value.name()));
    return v ? objs_.resolve(v).stream : nullptr;
}

// The bounding box of the appearance's /BBox transformed by its /Matrix.
std::optional<Rect> AnnotationFinder::appearance_box(const ObjEntry& ap) {
    if (auto it = cache_->boxes.find(ap.num); it != cache_->boxes.end()) return it->second;
    std::optional<Rect> out;
    double bv[4], mv[6] = {1, 0, 0, 1, 0, 0};
    const TextSpan sd = stream_dict(objs_.doc(), ap);
    if (!sd.empty() && read_numbers(objs_, entry(objs_, sd, "BBox"), bv, 4) &&
        (!objs_.get(sd, "Matrix") || read_numbers(objs_, entry(objs_, sd, "Matrix"), mv, 6))) {
        const Matrix m{mv[0], mv[1], mv[2], mv[3], mv[4], mv[5]};
        if (const Rect t = map_rect(m, normalised(bv)); has_area(t)) out = t;
    }
    cache_->boxes.emplace(ap.num, out);
    return out;
}

// Where one annotation's appearance lands, or nothing when it is not drawn.
std::optional<AnnotDraw> AnnotationFinder::draw_of(const TextSpan& annot, std::int64_t rotation) {
    const std::uint8_t* key = annot.buf.data() + annot.from;
    auto it = cache_->annots.find(key);
    if (it == cache_->annots.end()) it = cache_->annots.emplace(key, place(annot)).first;
    if (!it->second) return std::nullopt;
    AnnotDraw d = it->second->draw;
    if (it->second->no_rotate && rotation % 360 != 0)
        turn_upright(d, it->second->px, it->second->py, rotation);
    for (const double v : {d.m.a, d.m.b, d.m.c, d.m.d, d.m.e, d.m.f})
        if (!std::isfinite(v) || std::fabs(v) >= kMaxPrintable) return std::nullopt;
    return d;
}

std::optional<PlacedAnnot> AnnotationFinder::place(const TextSpan& annot) {
    const std::uint32_t flags = annotation_flags(objs_, annot);
    if (flags & (kAnnotHidden | kAnnotNoView)) return std::nullopt;
    const ObjEntry* ap = normal_appearance(annot);
    if (ap == nullptr) return std::nullopt;
    double rv[4];
    if (!read_numbers(objs_, entry(objs_, annot, "Rect"), rv, 4)) return std::nullopt;
    const Rect rect = normalised(rv);
    const std::optional<Rect> t = appearance_box(*ap);
    if (!has_area(rect) || !t) return std::nullopt;
    PlacedAnnot p;
    p.draw.appearance = ap->num;
    const double sx = (rect.x1 - rect.x0) / (t->x1 - t->x0);
    const double sy = (rect.y1 - rect.y0) / (t->y1 - t->y0);
    p.draw.m = Matrix{sx, 0, 0, sy, rect.x0 - sx * t->x0, rect.y0 - sy * t->y0};
    // Only a dictionary can name a layer; any other /OC is no layer at all.
    if (const ValueView oc = objs_.get(annot, "OC"))
        if (is_dict(objs_.resolve(oc))) p.draw.oc = oc.span();
    p.no_rotate = (flags & kAnnotNoRotate) != 0;
    p.px = rect.x0;
    p.py = rect.y1;
    return p;
}

std::vector<AnnotDraw> AnnotationFinder::draws(const TextSpan& annots, std::int64_t rotation) {
    std::vector<AnnotDraw> out;
    for (const ValueView el : objs_.read(annots).items()) {
        const Resolved a = objs_.resolve(el);
        if (!is_dict(a)) continue;
        if (auto d = draw_of(a.value.span(), rotation)) out.push_back(*d);
    }
    return out;
}

std::string draw_operator(const AnnotDraw& d, std::string_view name) {
    std::string out = "q";
    for (const double v : {d.m.a, d.m.b, d.m.c, d.m.d, d.m.e, d.m.f}) {
        out += ' ';
        out += fmt_f(v);
    }
    out += " cm /";
    out += name;
    out += " Do Q";
    return out;
}

std::string unused_name_prefix(const std::vector<std::string>& keys, std::string_view base) {
    std::size_t longest = 0;
    bool taken = false;
    for (const std::string& k : keys) {
        if (k.compare(0, base.size(), base) != 0) continue;
        taken = true;
        std::size_t run = 0;
        while (base.size() + run < k.size() && k[base.size() + run] == 'x') ++run;
        longest = std::max(longest, run);
    }
    std::string prefix(base);
    if (taken) prefix.append(longest + 1, 'x');
    return prefix;
}

std::string decode_name(std::string_view token) {
    std::string out;
    const Bytes b = as_bytes(token);
    for (std::size_t i = token.empty() || token[0] != '/' ? 0 : 1; i < b.size(); ++i) {
        if (b[i] == '#' && i + 2 < b.size() && hex_value(b[i + 1]) >= 0 &&
            hex_value(b[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(b[i + 1]) * 16 + hex_value(b[i + 2]));
            i += 2;
        } else {
            out += static_cast<char>(b[i]);
        }
    }
    return out;
}

}  // namespace vellix
