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

namespace vellix {

// A rectangle with its corners in order.
struct AnnotBox {
    double x0, y0, x1, y1;
    bool has_area() const { return x1 - x0 > 0 && y1 - y0 > 0; }
};

// One annotation's placement before any turn for NoRotate.
struct PlacedAnnot {
    AnnotDraw draw;
    bool no_rotate = false;
    double px = 0, py = 0;  // the rectangle's upper-left corner
};

namespace {

// Numbers at or past this size print cut or as "inf" (as in placement).
constexpr double kMaxPrintable = 1e50;

AnnotBox normalised(const double* v) {
    return AnnotBox{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                    std::max(v[1], v[3])};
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
    const double c = r == 0 ? 1 : r == 180 ? -1 : 0;  // cosine and sine of r
    const double sn = r == 90 ? 1 : r == 270 ? -1 : 0;
    // m then translate(-p), rotate, translate(p); row vectors, as cm takes them.
    const double a = d.m[0], b = d.m[1], cc = d.m[2], dd = d.m[3];
    const double e = d.m[4] - px, f = d.m[5] - py;
    d.m[0] = a * c - b * sn;
    d.m[1] = a * sn + b * c;
    d.m[2] = cc * c - dd * sn;
    d.m[3] = cc * sn + dd * c;
    d.m[4] = e * c - f * sn + px;
    d.m[5] = e * sn + f * c + py;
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
    std::unordered_map<std::int64_t, std::optional<AnnotBox>> boxes;  // /BBox through /Matrix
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
std::optional<AnnotBox> AnnotationFinder::appearance_box(const ObjEntry& ap) {
    if (auto it = cache_->boxes.find(ap.num); it != cache_->boxes.end()) return it->second;
    std::optional<AnnotBox> out;
    double bv[4], m[6] = {1, 0, 0, 1, 0, 0};
    const TextSpan sd = stream_dict(objs_.doc(), ap);
    if (!sd.empty() && read_numbers(objs_, entry(objs_, sd, "BBox"), bv, 4) &&
        (!objs_.get(sd, "Matrix") || read_numbers(objs_, entry(objs_, sd, "Matrix"), m, 6))) {
        const AnnotBox box = normalised(bv);
        const double xs[4] = {box.x0, box.x1, box.x0, box.x1};
        const double ys[4] = {box.y0, box.y0, box.y1, box.y1};
        AnnotBox t{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (int k = 0; k < 4; ++k) {
            const double x = m[0] * xs[k] + m[2] * ys[k] + m[4];
            const double y = m[1] * xs[k] + m[3] * ys[k] + m[5];
            t = AnnotBox{std::min(t.x0, x), std::min(t.y0, y), std::max(t.x1, x),
                         std::max(t.y1, y)};
        }
        if (t.has_area()) out = t;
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
    for (double v : d.m)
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
    const AnnotBox rect = normalised(rv);
    const std::optional<AnnotBox> t = appearance_box(*ap);
    if (!rect.has_area() || !t) return std::nullopt;
    PlacedAnnot p;
    p.draw.appearance = ap->num;
    const double sx = (rect.x1 - rect.x0) / (t->x1 - t->x0);
    const double sy = (rect.y1 - rect.y0) / (t->y1 - t->y0);
    p.draw.m[0] = sx;
    p.draw.m[3] = sy;
    p.draw.m[4] = rect.x0 - sx * t->x0;
    p.draw.m[5] = rect.y0 - sy * t->y0;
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
    for (double v : d.m) {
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
