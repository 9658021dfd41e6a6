// Destinations and annotation geometry through the placement matrix.
#include "write/keep_geometry.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "base/format_number.h"

namespace vellix {
namespace {

bool destination_kind(const EditableValue& v) {
    static constexpr std::string_view kinds[] = {"XYZ",  "Fit",  "FitH",  "FitV",
                                                 "FitR", "FitB", "FitBH", "FitBV"};
    for (std::string_view k : kinds)
        if (v.is_name(k)) return true;
    return false;
}

bool is_num(const EditableValue& v) {
    return v.is_number();
}

// Points of a flat array of numbers (x y x y ..), mapped in place; arrays
// with anything else in them are left alone.
void map_points(EditableValue* v, const Matrix& m) {
    const auto n = numbers_of(v);
    if (!n) return;
    for (std::size_t i = 0; i + 1 < n->size(); i += 2) {
        const Point p = map_point(m, {(*n)[i], (*n)[i + 1]});
        v->items[i] = make_number(p.x);
        v->items[i + 1] = make_number(p.y);
    }
}

void scale_numbers(EditableValue* v, double s, std::size_t count) {
    if (!v || !v->is_array()) return;
    for (std::size_t i = 0; i < v->items.size() && i < count; ++i)
        if (is_num(v->items[i])) v->items[i] = make_number(v->items[i].number * s);
}

}  // namespace

EditableValue rect_value(const Rect& r) {
    return make_array({make_number(r.x0), make_number(r.y0), make_number(r.x1), make_number(r.y1)});
}

namespace {

void scale_border(EditableValue& annot, double s) {
    if (EditableValue* border = annot.get("Border")) {
        scale_numbers(border, s, 3);
        if (border->is_array() && border->items.size() > 3)
            scale_numbers(&border->items[3], s, border->items[3].items.size());
    }
    if (EditableValue* bs = annot.get("BS"); bs && bs->is_dict()) {
        if (EditableValue* w = bs->get("W"); w && is_num(*w)) *w = make_number(w->number * s);
        if (EditableValue* d = bs->get("D")) scale_numbers(d, s, d->items.size());
    }
}

}  // namespace

bool is_explicit_destination(const EditableValue& v) {
    return v.is_array() && v.items.size() >= 2 && v.items[0].is(ValueKind::Ref) &&
           destination_kind(v.items[1]);
}

void map_destination(EditableValue& dest, const PageGeometry& g) {
    if (!is_explicit_destination(dest)) return;
    const Matrix& m = g.m;
    const bool turned = quarter_turned(m);
    const std::string kind(dest.items[1].name());
    auto& it = dest.items;
    // x' of an x (not turned) or of a y (turned), y' the other way round.
    const auto new_x = [&](double from) { return turned ? m.c * from + m.e : m.a * from + m.e; };
    const auto new_y = [&](double from) { return turned ? m.b * from + m.f : m.d * from + m.f; };
    if (kind == "XYZ") {
        if (it.size() < 4) return;
        const EditableValue left = it[2], top = it[3];
        const EditableValue& x_from = turned ? top : left;
        const EditableValue& y_from = turned ? left : top;
        it[2] = is_num(x_from) ? make_number(new_x(x_from.number)) : make_null();
        it[3] = is_num(y_from) ? make_number(new_y(y_from.number)) : make_null();
    } else if (kind == "FitH" || kind == "FitBH" || kind == "FitV" || kind == "FitBV") {
        const bool horizontal = kind == "FitH" || kind == "FitBH";
        const bool bounded = kind.size() == 5;
        if (turned) {
            if (horizontal) {
                it[1] = make_name(bounded ? "FitBV" : "FitV");
            } else {
                it[1] = make_name(bounded ? "FitBH" : "FitH");
            }
        }
        if (it.size() < 3 || !is_num(it[2])) return;
        // A top (a y) becomes a left when turned; a left (an x) a top.
        const double v = it[2].number;
        const bool gives_x = horizontal == turned;
        it[2] = make_number(gives_x ? new_x(v) : new_y(v));
    } else if (kind == "FitR") {
        if (it.size() < 6) return;
        for (std::size_t i = 2; i < 6; ++i)
            if (!is_num(it[i])) return;
        const Rect r = map_rect(m, {it[2].number, it[3].number, it[4].number, it[5].number});
        it[2] = make_number(r.x0);
        it[3] = make_number(r.y0);
        it[4] = make_number(r.x1);
        it[5] = make_number(r.y1);
    }
}

bool map_annotation(EditableValue& annot, const PageGeometry& g) {
    const auto rect_n = numbers_of(annot.get("Rect"));
    if (!rect_n || rect_n->size() != 4) return false;
    const Rect rect = normalised({(*rect_n)[0], (*rect_n)[1], (*rect_n)[2], (*rect_n)[3]});
    std::uint32_t flags = 0;
    if (const EditableValue* f = annot.get("F");
        f && is_num(*f) && f->number >= 0 && f->number < 4e9)
        flags = static_cast<std::uint32_t>(f->number);
    const bool no_rotate = (flags & kFlagNoRotate) && g.rotation != 0;
    const bool no_zoom = (flags & kFlagNoZoom) && g.scale != 1;

    Rect mapped = map_rect(g.m, rect);
    if (no_rotate || no_zoom) {
        // Viewers pin the rectangle's upper-left corner in the page's own
        // space, (x1, y2) of /Rect, where the page shows it, and draw the
        // annotation from there at its own size: upright when NoRotate,
        // unscaled when NoZoom.
        const Point pin = map_point(g.m, {rect.x0, rect.y1});
        Matrix local = no_rotate ? Matrix{} : g.m;
        local.e = 0;
        local.f = 0;
        // The page's own turn and scale, less what the flags take away.
        double k = 1;
        if (no_rotate && !no_zoom) k = g.scale;
        if (!no_rotate && no_zoom && g.scale != 0) k = 1 / g.scale;
        local = concat(local, Matrix::scale(k, k));
        const Matrix around = concat(Matrix::translate(-rect.x0, -rect.y1),
                                     concat(local, Matrix::translate(pin.x, pin.y)));
        mapped = map_rect(around, rect);
    }
    annot.set("Rect", rect_value(mapped));

    if (const auto rd = numbers_of(annot.get("RD")); rd && rd->size() == 4) {
        const Rect inner{rect.x0 + (*rd)[0], rect.y0 + (*rd)[3], rect.x1 - (*rd)[2],
                         rect.y1 - (*rd)[1]};
        const Rect in = map_rect(g.m, inner);
        const Rect out = map_rect(g.m, rect);
        annot.set("RD", make_array({make_number(in.x0 - out.x0), make_number(out.y1 - in.y1),
                                    make_number(out.x1 - in.x1), make_number(in.y0 - out.y0)}));
    }
    map_points(annot.get("QuadPoints"), g.m);
    map_points(annot.get("L"), g.m);
    map_points(annot.get("Vertices"), g.m);
    map_points(annot.get("CL"), g.m);
    if (EditableValue* ink = annot.get("InkList"); ink && ink->is_array())
        for (EditableValue& path : ink->items) map_points(&path, g.m);
    scale_border(annot, g.scale);

    if (no_rotate || g.rotation == 0) return false;
    // A widget's own rotation is relative to the page, which now stands upright.
    if (EditableValue* mk = annot.get("MK"); mk && mk->is_dict()) {
        const EditableValue* r = mk->get("R");
        const double own = r && is_num(*r) ? r->number : 0;
        double turned = std::fmod(own - static_cast<double>(g.rotation), 360.0);
        if (turned < 0) turned += 360;
        if (turned != 0 || r) mk->set("R", make_number(turned));
    }
    return true;
}

std::optional<std::string> scaled_font_size(std::string_view da, double s) {
    // Only a literal string's bytes are read: a hex one is left as it is.
    if (da.size() < 2 || da.front() != '(') return std::nullopt;
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
    };
    const std::size_t end = da.size() - 1;
    std::size_t tf = std::string_view::npos;
    for (std::size_t at = da.find("Tf", 1); at != std::string_view::npos && at + 1 < end;
         at = da.find("Tf", at + 2))
        if (space(da[at - 1]) && (at + 2 == end || space(da[at + 2]))) tf = at;
    if (tf == std::string_view::npos) return std::nullopt;
    std::size_t num_end = tf - 1;
    while (num_end > 1 && space(da[num_end - 1])) --num_end;
    std::size_t num_from = num_end;
    while (num_from > 1 && !space(da[num_from - 1])) --num_from;
    const std::string_view token = da.substr(num_from, num_end - num_from);
    double size = 0;
    const char* first = token.data() + (token.starts_with('+') ? 1 : 0);
    const auto r = std::from_chars(first, token.data() + token.size(), size);
    if (r.ec != std::errc() || r.ptr != token.data() + token.size() || size == 0 ||
        !std::isfinite(size * s))
        return std::nullopt;
    return std::string(da.substr(0, num_from)) + fmt_f(size * s) + std::string(da.substr(num_end));
}

}  // namespace vellix
