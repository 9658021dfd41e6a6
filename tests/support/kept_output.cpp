// A kept document written from a fixture and read back.
#include "support/kept_output.h"

#include <vector>

#include "load/object_text.h"
#include "support/fixture.h"

namespace vtest {

vellix::EditableValue KeptOutput::object(std::int64_t num) const {
    const vellix::ObjEntry* e = doc.find(num);
    if (!e) return {};
    const vellix::TextSpan t =
        e->is_stream ? vellix::stream_dict(doc, *e) : vellix::object_body(doc, *e);
    return vellix::parse_editable(t.buf, t.from, t.to).value_or(vellix::EditableValue{});
}

vellix::EditableValue KeptOutput::deref(const vellix::EditableValue* ref) const {
    return ref && ref->is(vellix::ValueKind::Ref) ? object(ref->ref) : vellix::EditableValue{};
}

bool KeptOutput::dropped(const std::string& part) const {
    for (const auto& [what, why] : report.dropped)
        if (what == part) return true;
    return false;
}

::testing::AssertionResult write_kept(vellix::PdfDoc& in, const vellix::ScaleTarget& target,
                                      vellix::ScaleOptions options, KeptOutput& out) {
    options.report = &out.report;
    vellix::ByteBuf buf;
    if (!vellix::build_output(in, target, options, buf, std::uint64_t{1} << 30))
        return ::testing::AssertionFailure() << "the kept document was not written";
    out.text.assign(reinterpret_cast<const char*>(buf.data()), buf.len());
    if (!vellix::doc_load_image(std::vector<std::uint8_t>(out.text.begin(), out.text.end()),
                                "out.pdf", out.doc))
        return ::testing::AssertionFailure() << "the kept document does not load back";
    return ::testing::AssertionSuccess();
}

vellix::ScaleOptions kept_options() {
    vellix::ScaleOptions options;
    options.keep_document = true;
    options.annotations = vellix::AnnotationMode::Live;
    return options;
}

void expect_qpdf_clean(const std::string& pdf) {
    TempDir tmp;
    const std::string path = tmp.file("kept.pdf", pdf);
    int status = 0;
    const std::string check =
        run_command("command -v qpdf >/dev/null && qpdf --check " + path + " 2>&1", &status);
    if (check.empty()) GTEST_SKIP() << "qpdf missing";
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

}  // namespace vtest
