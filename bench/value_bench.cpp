// Parse speed of the object model on real objects: every dictionary of the
// corpus's dev files and of the large perf files, parsed into one reused tree,
// and the same texts walked for their extent only. Reports bytes per second
// of dictionary text.
//
// Run from a Release build: build/bench-release/bench/vellix_value_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "lex/value.h"
#include "load/doc.h"
#include "load/object_text.h"

namespace {

namespace fs = std::filesystem;

// The documents of one corpus folder, loaded once, and their dictionary ranges.
struct Texts {
    std::vector<vellix::PdfDoc> docs;
    std::vector<vellix::TextSpan> dicts;
    std::int64_t bytes = 0;
};

const Texts& texts_of(const char* folder) {
    static std::vector<std::pair<std::string, Texts>> cache;
    for (auto& [name, t] : cache)
        if (name == folder) return t;
    Texts t;
    const fs::path dir = fs::path(VELLIX_BENCH_CORPUS_DIR) / folder;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(dir, ec)) {
        vellix::PdfDoc doc;
        if (vellix::doc_load(f.path().c_str(), doc)) t.docs.push_back(std::move(doc));
    }
    for (const vellix::PdfDoc& doc : t.docs) {
        for (const vellix::ObjEntry& e : doc.objs) {
            const vellix::TextSpan r = vellix::dict_range(doc, e);
            if (r.empty()) continue;
            t.dicts.push_back(r);
            t.bytes += r.to - r.from;
        }
    }
    cache.emplace_back(folder, std::move(t));
    return cache.back().second;
}

void run(benchmark::State& state, const char* folder, bool tree) {
    const Texts& t = texts_of(folder);
    if (t.dicts.empty()) {
        state.SkipWithError("corpus folder absent");
        return;
    }
    vellix::ValueTree values;
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const vellix::TextSpan& r : t.dicts) {
            const vellix::ParseResult p = tree ? values.parse(r.buf, r.from, r.to)
                                               : vellix::value_extent(r.buf, r.from, r.to);
            sum += p.end;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * t.bytes);
    state.counters["dicts"] = static_cast<double>(t.dicts.size());
}

void BM_ParseTree_Dev(benchmark::State& s) {
    run(s, "dev", true);
}
void BM_Extent_Dev(benchmark::State& s) {
    run(s, "dev", false);
}
void BM_ParseTree_Perf(benchmark::State& s) {
    run(s, "perf", true);
}
void BM_Extent_Perf(benchmark::State& s) {
    run(s, "perf", false);
}
BENCHMARK(BM_ParseTree_Dev)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extent_Dev)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTree_Perf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Extent_Perf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
