// Stream data of loaded corpus documents against qpdf: for objects whose only
// filter is a plain /FlateDecode, the bytes equal qpdf's filtered stream data;
// unfiltered streams equal qpdf's raw data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lex/tokens.h"
#include "load/decoded_stream.h"
#include "support/fixture.h"

namespace {

constexpr std::size_t kFiles = 12;
constexpr std::size_t kStreamsPerFile = 10;

std::string qpdf_stream(const std::string& file, std::int64_t num, bool filtered, int* status) {
    return vtest::run_command(
        "timeout 20 qpdf --show-object=" + std::to_string(num) +
            (filtered ? " --filtered-stream-data '" : " --raw-stream-data '") + file +
            "' 2>/dev/null",
        status);
}

enum class Filter { None, Flate, Other };

// What /Filter says: nothing, /FlateDecode alone, or anything else (an
// array, another filter, or decode parameters).
Filter filter_of(const vellix::PdfDoc& doc, const vellix::ObjEntry& e) {
    const vellix::Bytes img = doc.image();
    if (vellix::find_name(img, e.dict_off, e.stream_kw_off, "DecodeParms") >= 0 ||
        vellix::find_name(img, e.dict_off, e.stream_kw_off, "DP") >= 0)
        return Filter::Other;
    const std::int64_t f = vellix::find_name(img, e.dict_off, e.stream_kw_off, "Filter");
    if (f < 0) return Filter::None;
    const std::int64_t v = vellix::skip_ws(img, f + 7, e.stream_kw_off);
    return vellix::find_name(img, v, e.stream_kw_off, "FlateDecode") == v ? Filter::Flate
                                                                          : Filter::Other;
}

TEST(DecodedStreamCorpus, SameBytesAsQpdf) {
    VTEST_REQUIRE_CORPUS();
    int probe = 0;
    vtest::run_command("qpdf --version >/dev/null 2>&1", &probe);
    if (probe != 0) GTEST_SKIP() << "qpdf absent";

    std::vector<vtest::CorpusRow> rows;
    for (const auto& r : vtest::corpus_manifest())
        if (r.set == "dev" && r.get("qpdf_check") == "ok" && r.get("encrypted") == "no" &&
            r.get("content_filters").find("FlateDecode") != std::string::npos)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.file < b.file; });
    ASSERT_GE(rows.size(), kFiles);
    rows.resize(kFiles);

    std::size_t compared = 0;
    for (const auto& row : rows) {
        const std::string file = row.path().string();
        vellix::PdfDoc doc;
        ASSERT_TRUE(vellix::doc_load(file.c_str(), doc)) << row.file;
        std::size_t taken = 0;
        for (const auto& e : doc.objs) {
            if (taken == kStreamsPerFile) break;
            if (!e.is_stream || e.in_objstm || e.data_end <= e.data_off || e.dict_off < 0) continue;
            // Only what both sides decode alike: one plain FlateDecode, or nothing.
            const Filter filter = filter_of(doc, e);
            if (filter == Filter::Other) continue;
            const bool flate = filter == Filter::Flate;
            int status = 0;
            const std::string want = qpdf_stream(file, e.num, flate, &status);
            if (status != 0) continue;  // another generation, or qpdf cannot decode it
            vellix::ByteBuf dest;
            const auto got = vellix::decoded_stream(doc, e, dest);
            ASSERT_TRUE(got.has_value()) << row.file << " object " << e.num;
            EXPECT_TRUE(std::string(got->begin(), got->end()) == want)
                << row.file << " object " << e.num << ": " << got->size() << " bytes, qpdf "
                << want.size();
            ++taken;
            ++compared;
        }
    }
    EXPECT_GT(compared, 40u);
}

}  // namespace
