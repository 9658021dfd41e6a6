// Inflating the content streams of large real documents: our decoder beside
// the system zlib on the same streams, each stream decoded whole into a
// buffer of its own size, as the library does it.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "inflate/inflate.h"

namespace {

// Cuts the compressed streams out of a few large PDF files and times three ways of decoding them:
// the project's own decoder, zlib's uncompress, and a reused z_stream. load_set collects the
// streams and records each decoded size, stream_set caches the result per file, and the BM_
// functions decode the whole set once per iteration. Because the sizes are known beforehand, one
// buffer as large as the biggest stream serves a whole run. The benchmarks are registered during
// static initialization, before main starts.
struct Stream {
    std::string z;
    std::size_t size = 0;  // decoded size
};

// The totals cover only the streams kept in the vector; largest is the biggest decoded size and
// sets the output buffer of each benchmark.
struct StreamSet {
    std::vector<Stream> streams;
    std::size_t in_bytes = 0, out_bytes = 0, largest = 0;
};

// A file that cannot be opened gives an empty string, which leads to an empty set and a skipped
// benchmark.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The FlateDecode streams of a file that are neither images nor fonts
// (page contents, forms, object streams), found by a plain scan; each kept
// only when zlib decodes it whole.
StreamSet load_set(const std::string& file) {
    StreamSet set;
    const std::string pdf = read_file(std::string(VELLIX_BENCH_CORPUS_DIR) + "/perf/" + file);
    std::string_view v(pdf);
    // One scratch buffer of 64 MiB serves all the trial decodes. A stream that decodes to more
    // than that makes uncompress fail and is left out.
    std::vector<unsigned char> out(64u << 20);
    std::size_t p = 0;
    while ((p = v.find("stream", p)) != std::string_view::npos) {
        const std::size_t kw = p;
        p += 6;
        // The search also hits the tail of "endstream"; the three bytes before the hit tell the
        // two apart.
        if (kw >= 3 && v.substr(kw - 3, 3) == "end") continue;
        std::size_t data = p;
        // The data starts after CR LF or a lone LF. Any other byte after the keyword means that
        // this is not the start of a stream.
        if (data < v.size() && v[data] == '\r') ++data;
        if (data >= v.size() || v[data] != '\n') continue;
        ++data;
        // The text from the nearest "obj" before the keyword up to the keyword is taken as the
        // dictionary, without parsing it.
        const std::size_t obj = v.rfind("obj", kw);
        if (obj == std::string_view::npos) continue;
        const std::string_view dict = v.substr(obj, kw - obj);
        if (dict.find("/FlateDecode") == std::string_view::npos ||
            dict.find("/Image") != std::string_view::npos ||
            dict.find("/Length1") != std::string_view::npos ||
            dict.find("/Length2") != std::string_view::npos)
            continue;
        const std::size_t end = v.find("endstream", data);
        if (end == std::string_view::npos) break;
        // The slice runs up to "endstream" and so may include a line end after the compressed
        // data. uncompress stops at the end of the zlib stream and ignores such bytes.
        Stream s{std::string(v.substr(data, end - data)), 0};
        uLongf n = out.size();
        if (uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(s.z.data()), s.z.size()) ==
            Z_OK) {
            s.size = n;
            set.in_bytes += s.z.size();
            set.out_bytes += n;
            set.largest = std::max<std::size_t>(set.largest, n);
            set.streams.push_back(std::move(s));
        }
        // Jumps past the data and its end keyword (9 characters), so that compressed bytes are not
        // searched for "stream". This happens whether or not the stream was kept.
        p = end + 9;
    }
    return set;
}

const StreamSet& stream_set(const std::string& file) {
    // The library may call a benchmark function several times while it settles the iteration
    // count; the cache keeps the file from being scanned again. Map nodes stay in place, so
    // returned references survive later insertions.
    static std::map<std::string, StreamSet> cache;
    auto it = cache.find(file);
    if (it == cache.end()) it = cache.emplace(file, load_set(file)).first;
    return it->second;
}

void finish(benchmark::State& state, const StreamSet& set) {
    // out_bytes is the decoded size of one pass, so throughput is counted in decoded bytes, not
    // compressed ones.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(set.out_bytes));
    state.counters["streams"] = static_cast<double>(set.streams.size());
    state.counters["MB_out"] = static_cast<double>(set.out_bytes) / 1e6;
}

void BM_vellix(benchmark::State& state, const std::string& file) {
    const StreamSet& set = stream_set(file);
    if (set.streams.empty()) {
        state.SkipWithError("no streams (corpus absent?)");
        return;
    }
    std::vector<std::uint8_t> out(set.largest);
    for (auto _ : state) {
        for (const Stream& s : set.streams) {
            std::uint64_t produced = 0;
            const bool ok =
                vellix::inflate_decompress(reinterpret_cast<const std::uint8_t*>(s.z.data()),
                                           s.z.size(), out.data(), s.size, &produced);
            // Each stream gets exactly its known size as room, and a decoder that produces fewer
            // bytes fails the run, so a fast but wrong result is not reported as a speed.
            if (!ok || produced != s.size) state.SkipWithError("decoder disagrees with zlib");
            benchmark::DoNotOptimize(out.data());
        }
    }
    finish(state, set);
}

// zlib's one-call interface, as a library without its own decoder would use it.
void BM_zlib_uncompress(benchmark::State& state, const std::string& file) {
    const StreamSet& set = stream_set(file);
    if (set.streams.empty()) {
        state.SkipWithError("no streams (corpus absent?)");
        return;
    }
    std::vector<unsigned char> out(set.largest);
    for (auto _ : state) {
        for (const Stream& s : set.streams) {
            // uncompress reads n as the room available and overwrites it with the length produced,
            // so it has to be set again for each stream.
            uLongf n = s.size;
            uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(s.z.data()), s.z.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    finish(state, set);
}

// zlib at its fastest: one z_stream reset between streams, so no set-up cost.
void BM_zlib_inflate_reset(benchmark::State& state, const std::string& file) {
    const StreamSet& set = stream_set(file);
    if (set.streams.empty()) {
        state.SkipWithError("no streams (corpus absent?)");
        return;
    }
    std::vector<unsigned char> out(set.largest);
    z_stream z{};
    inflateInit(&z);
    for (auto _ : state) {
        for (const Stream& s : set.streams) {
            // Z_FINISH runs the stream to its end, so the state must be reset before the next one;
            // the reset keeps the memory zlib has already allocated.
            inflateReset(&z);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.z.data()));
            z.avail_in = static_cast<uInt>(s.z.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(s.size);
            inflate(&z, Z_FINISH);
            benchmark::DoNotOptimize(out.data());
        }
    }
    inflateEnd(&z);
    finish(state, set);
}

const char* const kFiles[] = {
    "gen__real-docs-concatenated-3230-pages.pdf",
    "gen__gs-5000-pages.pdf",
    "gen__freeculture-x9-3168-pages.pdf",
};

int register_all() {
    for (const char* f : kFiles) {
        const std::string file(f);
        // Drops the 5 characters of "gen__" and the 4 of ".pdf": "gen__gs-5000-pages.pdf" has 22
        // characters, and 22 - 9 leaves the 13 of "gs-5000-pages".
        const std::string tag = file.substr(5, file.size() - 9);
        benchmark::RegisterBenchmark(("vellix/" + tag).c_str(), BM_vellix, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("zlib_uncompress/" + tag).c_str(), BM_zlib_uncompress, file)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("zlib_inflate_reset/" + tag).c_str(), BM_zlib_inflate_reset,
                                     file)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
// Exists for its initializer, which registers the benchmarks before the main function of
// BENCHMARK_MAIN looks for them.
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
