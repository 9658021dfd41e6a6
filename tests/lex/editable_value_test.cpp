// The model's editable copy: what it copies of a parsed value (kinds, keys
// without their slash, the first of a repeated key), what it refuses, how
// edits land, and that it writes what the model's writer writes wherever
// the two print alike.
#include "lex/editable_value.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/format_number.h"

namespace {

using vellix::EditableValue;
using vellix::ValueKind;
using vellix::ValueTree;
using vellix::ValueView;

vellix::Bytes bytes_of(const std::string& s) {
    return vellix::as_bytes(s);
}

std::optional<EditableValue> parse(const std::string& s) {
    return vellix::parse_editable(bytes_of(s), 0, static_cast<std::int64_t>(s.size()));
}

// Input references renumbered, so that a test sees the writer asked.
std::string written(const EditableValue& v) {
    std::string out;
    vellix::write_value(
        v, [](std::int64_t n) { return vellix::fmt_ld(n + 100) + " 0 R"; }, out);
    return out;
}

std::string model_written(const std::string& s) {
    ValueTree t;
    EXPECT_TRUE(t.parse(bytes_of(s), 0, static_cast<std::int64_t>(s.size())).ok()) << s;
    std::string out;
    vellix::write_value(t.root(), out);
    return out;
}

// The copy has the view's kind, scalar bytes, name and number at every
// level, and its entries are those get() finds, in order.
void expect_same(const ValueView& view, const EditableValue& copy) {
    ASSERT_EQ(copy.kind, view.kind()) << view.text();
    EXPECT_EQ(copy.name(), view.name()) << view.text();
    EXPECT_EQ(copy.is_number(), view.number().has_value()) << view.text();
    if (view.is_array()) {
        ASSERT_EQ(copy.items.size(), static_cast<std::size_t>(view.size()));
        std::size_t i = 0;
        for (const ValueView item : view.items()) expect_same(item, copy.items[i++]);
    } else if (view.is_dict()) {
        ASSERT_EQ(copy.keys.size(), copy.items.size());
        for (std::size_t i = 0; i < copy.keys.size(); ++i) {
            const ValueView own = view.get(copy.keys[i]);
            ASSERT_TRUE(own) << copy.keys[i];
            expect_same(own, copy.items[i]);
        }
        for (const ValueView::Entry e : view.entries()) EXPECT_TRUE(copy.get(e.name())) << e.name();
    } else if (view.is(ValueKind::Ref)) {
        EXPECT_EQ(copy.ref, view.ref()->num);
    } else if (!view.is(ValueKind::Null)) {
        EXPECT_EQ(copy.text, view.text());
        EXPECT_EQ(copy.number, view.number().value_or(0));
    }
}

TEST(EditableValue, CopiesWhatTheModelParsed) {
    std::string many = "<<";
    for (int i = 0; i < 40; ++i) many += " /K" + vellix::fmt_ld(i) + " " + vellix::fmt_ld(i);
    many += " /K3 (again) /K30 (again) >>";
    struct Case {
        std::string in;
        std::string out;       // written by the editable writer
        bool as_model_writes;  // the model's writer prints the same
    };
    const std::vector<Case> cases = {
        {"<< /Type /Annot /Subtype /Link /Rect [0 0 10 20] /T (a\\)b) /H <414243> >>",
         "<< /Type /Annot /Subtype /Link /Rect [0 0 10 20] /T (a\\)b) /H <414243> >>", true},
        {"[true false null [/A [ ] << >>]]", "[true false null [/A [] << >>]]", true},
        // Keys with escapes keep them; the slash is the writer's.
        {"<< /A#20B 1 /C#2fD /E#23 >>", "<< /A#20B 1 /C#2fD /E#23 >>", true},
        // Numbers read keep their bytes, where the model prints its own form.
        {"[1.50 -.5 +3 007]", "[1.50 -.5 +3 007]", false},
        // Input references go through the caller's numbering.
        {"<< /P 3 0 R /Kids [4 1 R 5 R] >>", "<< /P 103 0 R /Kids [104 0 R 105 0 R] >>", false},
        // The first of a repeated key, as the model's get() finds.
        {"<< /A 1 /B 2 /A 3 >>", "<< /A 1 /B 2 >>", false},
        {"/Name", "/Name", true},
        {"(text)", "(text)", true},
    };
    for (const Case& c : cases) {
        const auto v = parse(c.in);
        ASSERT_TRUE(v) << c.in;
        EXPECT_EQ(written(*v), c.out) << c.in;
        EXPECT_EQ(model_written(c.in) == c.out, c.as_model_writes) << c.in;
        ValueTree t;
        ASSERT_TRUE(t.parse(bytes_of(c.in), 0, static_cast<std::int64_t>(c.in.size())).ok());
        expect_same(t.root(), *v);
    }
    // Past the few keys compared one by one, a repeat is still the first.
    const auto v = parse(many);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->keys.size(), 40u);
    EXPECT_EQ(v->get("K3")->text, "3");
    EXPECT_EQ(v->get("K30")->text, "30");
    EXPECT_EQ(v->keys.back(), "K39");
}

TEST(EditableValue, RefusesWhatIsNotWhole) {
    // Cut short, or an array a dictionary's closer ended: a copy of it would
    // write a value the input never held whole.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    for (const std::string& in :
         {std::string("<< /A [1 2"), std::string("[1 (open"), deep, std::string("   "),
          std::string("<< /A << /B 1 >>"), std::string("<< /A [1 >>")})
        EXPECT_FALSE(parse(in)) << in;
    EXPECT_TRUE(parse(std::string(200, '[') + std::string(200, ']')));
}

TEST(EditableValue, EditsByKeysWithoutTheSlash) {
    auto v = parse("<< /Subtype /Link /Rect [1 2 3 4] /F 4 /Border [0 0 1] >>");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->get("Subtype")->is_name("Link"));
    EXPECT_FALSE(v->get("/Subtype"));
    EXPECT_FALSE(v->get("Subtype")->is_name("/Link"));
    EXPECT_TRUE(v->get("F")->is_number());
    v->set("Rect", vellix::make_array({vellix::make_number(0.5), vellix::make_number(2)}));
    v->erase("F");
    v->erase("Absent");
    v->set("P", vellix::make_new_ref(7));
    v->set("Parent", vellix::make_old_ref(7));
    v->set("S", vellix::make_name("GoTo"));
    v->set("Border", vellix::make_null());
    EXPECT_EQ(
        written(*v),
        "<< /Subtype /Link /Rect [0.5000 2] /Border null /P 7 0 R /Parent 107 0 R /S /GoTo >>");
    // A made number is of the kind its text reads as.
    EXPECT_EQ(vellix::make_number(2).kind, ValueKind::Integer);
    EXPECT_EQ(vellix::make_number(0.5).kind, ValueKind::Real);
    EXPECT_TRUE(vellix::make_name("FitH").is_name("FitH"));
    EXPECT_EQ(vellix::make_name("FitH").text, "/FitH");
}

TEST(EditableValue, NumbersOfArraysOfNumbersOnly) {
    const struct {
        const char* in;
        std::optional<std::vector<double>> want;
    } cases[] = {
        {"[0 1.5 -2]", std::vector<double>{0, 1.5, -2}},
        {"[]", std::vector<double>{}},
        {"[0 /A 1]", std::nullopt},
        {"[0 1 0 R]", std::nullopt},
        {"<< /A 1 >>", std::nullopt},
        {"12", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = parse(c.in);
        ASSERT_TRUE(v) << c.in;
        EXPECT_EQ(vellix::numbers_of(&*v), c.want) << c.in;
    }
    EXPECT_FALSE(vellix::numbers_of(nullptr));
}

}  // namespace
