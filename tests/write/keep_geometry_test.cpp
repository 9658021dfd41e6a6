// Annotation geometry and destinations mapped onto the new page, for every
// rotation of a page whose box does not start at the origin. The expected
// points come from the page's corners worked out by hand, not from the
// matrix code.
#include "write/keep_geometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lex/bytes.h"
#include "lex/editable_value.h"
#include "write/placement_matrix.h"

namespace {

using vellix::EditableValue;
using vellix::ValueKind;

// Box [100 200 400 600] (300 by 400) at 100 percent: where a viewer shows
// the point (x, y) of the page turned by its /Rotate, the new page's origin
// at the lower left of what the viewer shows.
struct Turn {
    std::int64_t rotation;
    std::function<vellix::Point(double, double)> shown;
};
const Turn kTurns[] = {
    {0,
     [](double x, double y) {
         return vellix::Point{x - 100, y - 200};
     }},
    {90,
     [](double x, double y) {
         return vellix::Point{y - 200, 400 - x};
     }},
    {180,
     [](double x, double y) {
         return vellix::Point{400 - x, 600 - y};
     }},
    {270,
     [](double x, double y) {
         return vellix::Point{600 - y, x - 100};
     }},
};

vellix::PageGeometry geometry_for(std::int64_t rotation, double percent = 1) {
    vellix::PageInfo info;
    info.x0 = 100;
    info.y0 = 200;
    info.width = 300;
    info.height = 400;
    const auto placed =
        vellix::place_page(info, rotation, {vellix::ScaleMode::Percent, 0, 0, percent});
    EXPECT_TRUE(placed);
    return {vellix::placement_matrix(info, *placed), rotation, placed->scale, {}};
}

EditableValue parse(const std::string& text) {
    const auto v =
        vellix::parse_editable(vellix::as_bytes(text), 0, static_cast<std::int64_t>(text.size()));
    EXPECT_TRUE(v) << text;
    return v ? *v : EditableValue{};
}

std::vector<double> nums(const EditableValue* v) {
    const auto n = vellix::numbers_of(v);
    EXPECT_TRUE(n);
    return n ? *n : std::vector<double>{};
}

void expect_points(const std::vector<double>& got, const std::vector<double>& in, const Turn& t,
                   const char* key) {
    ASSERT_EQ(got.size(), in.size()) << key;
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        const vellix::Point want = t.shown(in[i], in[i + 1]);
        EXPECT_NEAR(got[i], want.x, 1e-9) << key << " point " << i / 2 << " rot " << t.rotation;
        EXPECT_NEAR(got[i + 1], want.y, 1e-9) << key << " point " << i / 2 << " rot " << t.rotation;
    }
}

void expect_box_of(const std::vector<double>& got, double x0, double y0, double x1, double y1,
                   const Turn& t) {
    const vellix::Point a = t.shown(x0, y0), b = t.shown(x1, y1);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0], std::min(a.x, b.x), 1e-9) << t.rotation;
    EXPECT_NEAR(got[1], std::min(a.y, b.y), 1e-9) << t.rotation;
    EXPECT_NEAR(got[2], std::max(a.x, b.x), 1e-9) << t.rotation;
    EXPECT_NEAR(got[3], std::max(a.y, b.y), 1e-9) << t.rotation;
}

TEST(KeepGeometry, EveryPointKeyFollowsThePage) {
    const std::vector<double> quads = {110, 260, 150, 260, 110, 240, 150, 240,
                                       200, 300, 260, 300, 200, 280, 260, 280};
    const std::vector<double> line = {120, 220, 380, 580};
    const std::vector<double> vertices = {120, 220, 300, 250, 200, 500};
    const std::vector<double> ink1 = {130, 230, 140, 250}, ink2 = {300, 400, 310, 420, 320, 430};
    const std::vector<double> callout = {105, 205, 140, 240, 160, 240};
    const std::string text =
        "<< /Subtype /Ink /Rect [380 590 110 210] /QuadPoints [110 260 150 260 110 240 150 240 "
        "200 300 260 300 200 280 260 280] /L [120 220 380 580] /Vertices [120 220 300 250 200 "
        "500] /InkList [[130 230 140 250] [300 400 310 420 320 430]] /CL [105 205 140 240 160 "
        "240] >>";
    for (const Turn& t : kTurns) {
        EditableValue annot = parse(text);
        const bool turns = vellix::map_annotation(annot, geometry_for(t.rotation));
        EXPECT_EQ(turns, t.rotation != 0);
        expect_box_of(nums(annot.get("Rect")), 110, 210, 380, 590, t);
        expect_points(nums(annot.get("QuadPoints")), quads, t, "QuadPoints");
        expect_points(nums(annot.get("L")), line, t, "L");
        expect_points(nums(annot.get("Vertices")), vertices, t, "Vertices");
        const EditableValue* ink = annot.get("InkList");
        ASSERT_TRUE(ink && ink->items.size() == 2);
        expect_points(nums(&ink->items[0]), ink1, t, "InkList 1");
        expect_points(nums(&ink->items[1]), ink2, t, "InkList 2");
        expect_points(nums(annot.get("CL")), callout, t, "CL");
    }
}

TEST(KeepGeometry, InsetsBordersAndWidgetRotation) {
    // /RD [left top right bottom] of /Rect [110 210 310 410]: the inner box
    // is [120 240 280 408]; it is mapped too, and the insets read off again.
    const std::string text =
        "<< /Subtype /Square /Rect [110 210 310 410] /RD [10 2 30 30] /Border [0 0 2 [3 1]] "
        "/BS << /W 4 /D [6 2] >> /MK << /R 90 >> >>";
    for (const Turn& t : kTurns) {
        EditableValue annot = parse(text);
        vellix::map_annotation(annot, geometry_for(t.rotation, 0.5));
        const auto rect = nums(annot.get("Rect"));
        const auto rd = nums(annot.get("RD"));
        ASSERT_EQ(rd.size(), 4u);
        // Half size: the inner box, shown, at half the distance from the origin.
        const vellix::Point a = t.shown(120, 240), b = t.shown(280, 408);
        const double ix0 = std::min(a.x, b.x) * 0.5, iy0 = std::min(a.y, b.y) * 0.5;
        const double ix1 = std::max(a.x, b.x) * 0.5, iy1 = std::max(a.y, b.y) * 0.5;
        EXPECT_NEAR(rd[0], ix0 - rect[0], 1e-9) << t.rotation;
        EXPECT_NEAR(rd[1], rect[3] - iy1, 1e-9) << t.rotation;
        EXPECT_NEAR(rd[2], rect[2] - ix1, 1e-9) << t.rotation;
        EXPECT_NEAR(rd[3], iy0 - rect[1], 1e-9) << t.rotation;
        const auto border = nums(&annot.get("Border")->items[3]);
        EXPECT_EQ(annot.get("Border")->items[2].number, 1);
        EXPECT_EQ(border, (std::vector<double>{1.5, 0.5}));
        EXPECT_EQ(annot.get("BS")->get("W")->number, 2);
        EXPECT_EQ(nums(annot.get("BS")->get("D")), (std::vector<double>{3, 1}));
        // The widget's own turn is relative to a page that now stands upright.
        const double r = annot.get("MK")->get("R")->number;
        EXPECT_EQ(r, static_cast<double>((90 - t.rotation + 360) % 360)) << t.rotation;
    }
}

TEST(KeepGeometry, NoRotateAndNoZoomKeepTheirCornerAndSize) {
    // A 20 by 10 note at [150 300 170 310]: the upper-left corner of its
    // /Rect in the page's own space, (150, 310), stays where the turned page
    // showed it; its size is its own (NoZoom: unscaled; NoRotate: upright).
    struct Case {
        const char* flags;
        double percent;
        double w, h;   // the size the new /Rect must have
        bool upright;  // the annotation hangs right and down from the corner
    };
    const Case cases[] = {
        {"16", 1, 20, 10, true},    // NoRotate: upright although the page turned
        {"16", 0.5, 10, 5, true},   // NoRotate, scaled with the page
        {"8", 0.5, 10, 20, false},  // NoZoom: turned with the page, but unscaled
        {"24", 0.5, 20, 10, true},
    };
    for (const Turn& t : kTurns) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("flags ") + c.flags + ", rotation " +
                         std::to_string(t.rotation));
            if (!c.upright && t.rotation != 90) continue;
            EditableValue annot = parse(std::string("<< /Subtype /Text /F ") + c.flags +
                                        " /Rect [150 300 170 310] >>");
            (void)vellix::map_annotation(annot, geometry_for(t.rotation, c.percent));
            const auto r = nums(annot.get("Rect"));
            const vellix::Point pin = t.shown(150, 310);
            const double px = pin.x * c.percent, py = pin.y * c.percent;
            EXPECT_NEAR(r[2] - r[0], c.w, 1e-9);
            EXPECT_NEAR(r[3] - r[1], c.h, 1e-9);
            if (c.upright) {
                EXPECT_NEAR(r[0], px, 1e-9);
                EXPECT_NEAR(r[3], py, 1e-9);
            } else {
                // Turned a quarter clockwise, the corner is the upper right.
                EXPECT_NEAR(r[2], px, 1e-9);
                EXPECT_NEAR(r[3], py, 1e-9);
            }
        }
    }
    // Neither flag: the mapped box, and the appearance turns with the page.
    EditableValue plain = parse("<< /Subtype /Text /F 0 /Rect [150 300 170 310] >>");
    EXPECT_TRUE(vellix::map_annotation(plain, geometry_for(90, 0.5)));
    const auto r = nums(plain.get("Rect"));
    EXPECT_NEAR(r[2] - r[0], 5, 1e-9);
    EXPECT_NEAR(r[3] - r[1], 10, 1e-9);
    EditableValue upright = parse("<< /Subtype /Text /F 16 /Rect [150 300 170 310] >>");
    EXPECT_FALSE(vellix::map_annotation(upright, geometry_for(270, 1)));
}

TEST(KeepGeometry, DestinationsOfEveryKind) {
    struct Case {
        const char* in;
        // Expected kind and numbers for rotations 0, 90, 180, 270; "n" for null.
        const char* kinds[4];
        std::function<std::vector<double>(const Turn&)> want;
    };
    const auto p = [](const Turn& t, double x, double y) { return t.shown(x, y); };
    const Case cases[] = {
        {"[1 0 R /XYZ 150 500 2]",
         {"/XYZ", "/XYZ", "/XYZ", "/XYZ"},
         [&](const Turn& t) {
             const auto q = p(t, 150, 500);
             return std::vector<double>{q.x, q.y, 2};
         }},
        {"[1 0 R /FitH 500]",
         {"/FitH", "/FitV", "/FitH", "/FitV"},
         [&](const Turn& t) {
             const auto q = p(t, 100, 500);
             return std::vector<double>{t.rotation % 180 ? q.x : q.y};
         }},
        {"[1 0 R /FitBV 150]",
         {"/FitBV", "/FitBH", "/FitBV", "/FitBH"},
         [&](const Turn& t) {
             const auto q = p(t, 150, 200);
             return std::vector<double>{t.rotation % 180 ? q.y : q.x};
         }},
        {"[1 0 R /FitR 110 210 200 300]",
         {"/FitR", "/FitR", "/FitR", "/FitR"},
         [&](const Turn& t) {
             const auto a = p(t, 110, 210), b = p(t, 200, 300);
             return std::vector<double>{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                        std::max(a.y, b.y)};
         }},
        {"[1 0 R /Fit]",
         {"/Fit", "/Fit", "/Fit", "/Fit"},
         [](const Turn&) { return std::vector<double>{}; }},
    };
    for (const Case& c : cases) {
        for (std::size_t k = 0; k < 4; ++k) {
            const Turn& t = kTurns[k];
            EditableValue d = parse(c.in);
            ASSERT_TRUE(vellix::is_explicit_destination(d));
            vellix::map_destination(d, geometry_for(t.rotation));
            EXPECT_EQ(d.items[1].text, c.kinds[k]) << c.in << " rot " << t.rotation;
            const std::vector<double> want = c.want(t);
            ASSERT_EQ(d.items.size(), 2 + want.size()) << c.in;
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_NEAR(d.items[2 + i].number, want[i], 1e-9) << c.in << " rot " << t.rotation;
        }
    }
    // A null coordinate stays null, and moves with the turn: left from top.
    EditableValue d = parse("[1 0 R /XYZ null 500 0]");
    vellix::map_destination(d, geometry_for(90));
    EXPECT_TRUE(d.items[2].is_number());
    EXPECT_NEAR(d.items[2].number, 300, 1e-9);
    EXPECT_TRUE(d.items[3].is(ValueKind::Null));
    // Not destinations: a remote one names its page by number.
    EXPECT_FALSE(vellix::is_explicit_destination(parse("[0 /XYZ 1 2 0]")));
    EXPECT_FALSE(vellix::is_explicit_destination(parse("[1 0 R /Indexed]")));
}

}  // namespace
