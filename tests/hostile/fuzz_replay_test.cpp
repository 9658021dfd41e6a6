// Every input kept under fuzz/regressions/<target>/ (each once made a target
// crash) replayed through its fuzz target, in the normal suites.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/fixture.h"

// The targets' entry points, renamed so that all of them live in one binary.
#define LLVMFuzzerTestOneInput fuzz_load_one
#include "../../fuzz/fuzz_load.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_inflate_one
#include "../../fuzz/fuzz_inflate.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_scale_one
#include "../../fuzz/fuzz_scale.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_page_size_one
#include "../../fuzz/fuzz_page_size.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_value_one
#include "../../fuzz/fuzz_value.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_filters_one
#include "../../fuzz/fuzz_filters.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput fuzz_xref_one
#include "../../fuzz/fuzz_xref.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

struct Target {
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
    friend void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }
};

class FuzzRegressions : public testing::TestWithParam<Target> {};

TEST_P(FuzzRegressions, Replay) {
    const auto dir =
        std::filesystem::path(VELLIX_SOURCE_DIR) / "fuzz" / "regressions" / GetParam().name;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int replayed = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().filename().string().starts_with(".")) continue;
        ++replayed;
        SCOPED_TRACE(e.path().string());
        const std::string bytes = vtest::read_file(e.path());
        // A target aborts on any finding (and the sanitizer build reports
        // any memory fault): coming back is the pass.
        GetParam().run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    if (replayed == 0) GTEST_SKIP() << "no saved input for this target yet";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FuzzRegressions,
    testing::Values(Target{"load", fuzz_load_one}, Target{"inflate", fuzz_inflate_one},
                    Target{"scale", fuzz_scale_one}, Target{"page_size", fuzz_page_size_one},
                    Target{"value", fuzz_value_one}, Target{"filters", fuzz_filters_one},
                    Target{"xref", fuzz_xref_one}),
    [](const testing::TestParamInfo<Target>& i) { return std::string(i.param.name); });

}  // namespace
