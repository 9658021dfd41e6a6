// Classic against compact output: the time build_output takes to fit each
// corpus folder to A4 in memory (documents loaded beforehand, so only the
// writing is timed), with the output bytes as counters. The run opens with a
// table of output/input size ratios over dev/ and perf/, file by file.
//
// Run from a Release build: build/bench-release/bench/vellix_compact_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "load/doc.h"
#include "write/scale_doc.h"

namespace {

namespace fs = std::filesystem;

// Every document passes through output_len, which builds the whole output in memory and returns
// its length, with 0 standing for a failed build. docs_of keeps the loaded folders for the life of
// the process. main prints the ratio table before it runs the benchmarks, so both folders are
// already in the cache when fit_folder asks for them and no run pays for loading.
const vellix::ScaleTarget kA4{vellix::ScaleMode::Fit, 595.28, 841.89, 1.0};

struct Loaded {
    std::string name;
    vellix::PdfDoc doc;
};

// The loadable documents of one corpus folder, in name order, loaded once.
const std::vector<Loaded>& docs_of(const char* folder) {
    // The returned reference points into this vector, and adding another folder may move its
    // elements. A caller must therefore finish with one folder before it asks for a new one, as
    // print_ratios and fit_folder do.
    static std::vector<std::pair<std::string, std::vector<Loaded>>> cache;
    for (auto& [name, docs] : cache)
        if (name == folder) return docs;
    std::vector<fs::path> files;
    std::error_code ec;
    // With ec given, a missing folder yields an empty range instead of an exception. The empty
    // list is cached like any other, and fit_folder reports it.
    for (const auto& f : fs::directory_iterator(fs::path(VELLIX_BENCH_CORPUS_DIR) / folder, ec))
        if (f.path().extension() == ".pdf") files.push_back(f.path());
    std::sort(files.begin(), files.end());
    std::vector<Loaded> docs;
    for (const auto& f : files) {
        Loaded l{f.filename().string(), {}};
        // A file that does not load is left out silently, so both output forms are measured over
        // the same documents.
        if (vellix::doc_load(f.c_str(), l.doc)) docs.push_back(std::move(l));
    }
    cache.emplace_back(folder, std::move(docs));
    return cache.back().second;
}

std::uint64_t output_len(const vellix::PdfDoc& doc, bool compact) {
    vellix::ScaleOptions options;
    options.compact = compact;
    vellix::ByteBuf out;
    // The size limit follows from the input's length; a build that returns false counts as length
    // 0.
    const std::uint64_t limit = vellix::output_limit(static_cast<std::int64_t>(doc.data.size()));
    return vellix::build_output(doc, kA4, options, out, limit) ? out.len() : 0;
}

void print_ratios() {
    std::uint64_t in = 0, classic = 0, compact = 0;
    double worst = 0;
    std::string worst_name;
    std::printf("%-52s %12s %12s %12s %7s\n", "file", "input", "classic", "compact", "ratio");
    for (const char* folder : {"dev", "perf"}) {
        for (const Loaded& l : docs_of(folder)) {
            const std::uint64_t c = output_len(l.doc, false), k = output_len(l.doc, true);
            // A file that fails in either form enters none of the three sums, which keeps the
            // totals comparable.
            if (c == 0 || k == 0) continue;
            // The ratio is compact output to input: 900,000 bytes from an input of 1,000,000 print
            // as 0.900, and the highest such value is the worst.
            const double ratio = static_cast<double>(k) / static_cast<double>(l.doc.data.size());
            std::printf("%-52s %12zu %12llu %12llu %7.3f\n", l.name.c_str(), l.doc.data.size(),
                        static_cast<unsigned long long>(c), static_cast<unsigned long long>(k),
                        ratio);
            in += l.doc.data.size();
            classic += c;
            compact += k;
            if (ratio > worst) worst = ratio, worst_name = l.name;
        }
    }
    // Nothing was measured, and the averages below would divide by zero.
    if (in == 0) return;
    std::printf("sum: input %llu, classic %llu (%.3f), compact %llu (%.3f); worst %s %.3f\n\n",
                static_cast<unsigned long long>(in), static_cast<unsigned long long>(classic),
                static_cast<double>(classic) / static_cast<double>(in),
                static_cast<unsigned long long>(compact),
                static_cast<double>(compact) / static_cast<double>(in), worst_name.c_str(), worst);
}

void fit_folder(benchmark::State& state, const char* folder, bool compact) {
    const auto& docs = docs_of(folder);
    if (docs.empty()) {
        state.SkipWithError("corpus folder absent");
        return;
    }
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // Reset in each iteration, so that the counter holds the bytes of one pass over the
        // folder, not a sum that grows with the iteration count.
        bytes = 0;
        for (const Loaded& l : docs) bytes += output_len(l.doc, compact);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["out_bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(fit_folder, dev_classic, "dev", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_folder, dev_compact, "dev", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_folder, perf_classic, "perf", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_folder, perf_compact, "perf", true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    print_ratios();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
