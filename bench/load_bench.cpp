// Micro-benchmarks of the loader's hot steps and of the output assembly, on
// the generated benchmark inputs and the large corpus files: the object scan
// (keyword indexes, headers, stream extents, pruning), the expansion of object
// streams, the page-tree walk, the whole load from a file image, and
// build_output into memory. Inputs that are missing are skipped.
//
// Run from a Release build: build/bench-release/bench/vellix_load_bench
// (VELLIX_BENCH_INPUTS names the folder of generated inputs; default
// build/bench-inputs beside the sources).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/bytebuf.h"
#include "load/budget.h"
#include "load/doc.h"
#include "load/steps.h"
#include "write/scale_doc.h"

namespace {

namespace fs = std::filesystem;

// Registers one benchmark for each pair of loading or writing step and existing input file. Every
// benchmark reads its file into memory before the timed loop, so disk access is not measured. The
// steps build on each other: prepare brings a document to the state that the object-stream and
// page-tree benchmarks start from, while the others start from the bare image or from a full load.
// Within the loop each iteration resets or rebuilds what the step fills in, so that all iterations
// do the same work.
fs::path inputs_dir() {
    if (const char* d = std::getenv("VELLIX_BENCH_INPUTS")) return d;
    return VELLIX_BENCH_INPUTS_DIR;
}

struct Input {
    const char* label;
    fs::path path;
};

// The labels become the second half of the benchmark names, so they must stay distinct.
std::vector<Input> inputs() {
    const fs::path gen = inputs_dir();
    const fs::path perf = fs::path(VELLIX_BENCH_CORPUS_DIR) / "perf";
    return {
        {"text-2000-plain", gen / "text-2000-plain.pdf"},
        {"text-2000-objstm", gen / "text-2000-objstm.pdf"},
        {"tiny-20000-objstm", gen / "tiny-20000-objstm.pdf"},
        {"tiny-20000-plain", gen / "tiny-20000-plain.pdf"},
        {"gs-5000-objstm", perf / "gen__gs-5000-pages-objstm.pdf"},
        {"real-docs-3230", perf / "gen__real-docs-concatenated-3230-pages.pdf"},
    };
}

// The bytes are read unformatted through the stream buffer, so white space and zero bytes are
// kept.
std::vector<std::uint8_t> read_image(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The document after the steps before the one measured.
void prepare(vellix::PdfDoc& doc, const std::vector<std::uint8_t>& image, bool through_index) {
    // Assigning a new document drops whatever an earlier use left in doc.
    doc = vellix::PdfDoc{};
    doc.data = image;
    doc.len = static_cast<std::int64_t>(doc.data.size());
    vellix::read_trailer(doc);
    vellix::find_objects(doc);
    vellix::prune_objects(doc);
    if (!through_index) return;
    vellix::expand_object_streams(doc);
    vellix::build_object_index(doc);
}

void set_bytes(benchmark::State& state, std::size_t n) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void object_scan(benchmark::State& state, const fs::path& path) {
    const auto image = read_image(path);
    vellix::PdfDoc doc;
    doc.data = image;
    doc.len = static_cast<std::int64_t>(image.size());
    for (auto _ : state) {
        // Emptied each time so that the scan does not add to the previous iteration's entries; the
        // count reported after the loop is then that of a single scan.
        doc.objs.clear();
        vellix::find_objects(doc);
        vellix::prune_objects(doc);
        benchmark::DoNotOptimize(doc.objs.data());
    }
    state.counters["objects"] = static_cast<double>(doc.objs.size());
    set_bytes(state, image.size());
}

void object_streams(benchmark::State& state, const fs::path& path) {
    const auto image = read_image(path);
    vellix::PdfDoc scanned;
    prepare(scanned, image, false);
    for (auto _ : state) {
        // Expansion changes the document, so each iteration needs a fresh copy of the scanned
        // state. The clock is stopped while the image and the object table are copied.
        state.PauseTiming();
        vellix::PdfDoc doc;
        doc.data = image;
        doc.len = scanned.len;
        doc.objs = scanned.objs;
        state.ResumeTiming();
        vellix::expand_object_streams(doc);
        vellix::build_object_index(doc);
        benchmark::DoNotOptimize(doc.by_num.data());
    }
    set_bytes(state, image.size());
}

void page_tree(benchmark::State& state, const fs::path& path) {
    const auto image = read_image(path);
    vellix::PdfDoc doc;
    prepare(doc, image, true);
    for (auto _ : state) {
        doc.pages.clear();
        // The walk takes the budget by reference, so a new one is made for each iteration along
        // with the emptied page list, and each walk starts from the same state.
        vellix::WalkBudget budget = vellix::page_tree_budget(doc);
        if (!vellix::load_page_tree(doc, budget)) {
            state.SkipWithError("page tree did not load");
            return;
        }
        benchmark::DoNotOptimize(doc.pages.data());
    }
    state.counters["pages"] = static_cast<double>(doc.pages.size());
    // The rate flag multiplies the pages by the iterations and divides by the time; kInvert then
    // turns it over. With 2000 pages and 10 iterations in 0.5 s, that is 40,000 pages per second,
    // shown as 25 microseconds per page.
    state.counters["seconds_per_page"] = benchmark::Counter(
        static_cast<double>(doc.pages.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void whole_load(benchmark::State& state, const fs::path& path) {
    const auto image = read_image(path);
    for (auto _ : state) {
        // Built inside the loop, so creating and destroying the document belongs to the measured
        // time.
        vellix::PdfDoc doc;
        if (!vellix::doc_load_image(image, "bench.pdf", doc)) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(doc.pages.data());
    }
    set_bytes(state, image.size());
}

void build_output(benchmark::State& state, const fs::path& path) {
    const auto image = read_image(path);
    vellix::PdfDoc doc;
    if (!vellix::doc_load_image(image, "bench.pdf", doc)) {
        state.SkipWithError("load failed");
        return;
    }
    const vellix::ScaleTarget a4{vellix::ScaleMode::Fit, 595.28, 841.89, 1.0};
    std::uint64_t out_len = 0;
    for (auto _ : state) {
        // A new buffer per iteration means that the cost of growing it is part of the result.
        vellix::ByteBuf out;
        if (!vellix::build_output(doc, a4, out)) {
            state.SkipWithError("build_output failed");
            return;
        }
        out_len = out.len();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["out_MB"] = static_cast<double>(out_len) / 1e6;
    // Throughput here is in bytes written, unlike the other benchmarks, which count the bytes of
    // the input image.
    set_bytes(state, static_cast<std::size_t>(out_len));
}

int register_all() {
    using Fn = void (*)(benchmark::State&, const fs::path&);
    const std::pair<const char*, Fn> kinds[] = {
        {"object_scan", object_scan}, {"object_streams", object_streams}, {"page_tree", page_tree},
        {"doc_load", whole_load},     {"build_output", build_output},
    };
    for (const Input& in : inputs()) {
        // A missing input is never registered, so it leaves no failed entry in the report.
        if (!fs::exists(in.path)) continue;
        for (const auto& [name, fn] : kinds) {
            const fs::path path = in.path;
            // The lambda runs long after this function has returned, so it holds its own copies of
            // the function pointer and the path. A name reads like "page_tree/text-2000-plain".
            benchmark::RegisterBenchmark((std::string(name) + "/" + in.label).c_str(),
                                         [fn, path](benchmark::State& s) { fn(s, path); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    return 0;
}

// Initialized before main starts, so the benchmarks are known when BENCHMARK_MAIN runs them.
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
