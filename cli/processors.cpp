// The affinity mask from sched_getaffinity, and the cpu.max files of the
// process's cgroup and of every cgroup above it (the tightest quota wins).
#include "processors.h"

#include <sched.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace vellix::cli {
namespace {

constexpr int kMaxProcessors = 1024;
constexpr const char* kCgroupRoot = "/sys/fs/cgroup";

std::optional<long long> read_count(std::string_view s) {
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v <= 0) return std::nullopt;
    return v;
}

std::string read_text(const std::string& path) {
    std::ifstream f(path);
    if (!f) return {};
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The cgroup v2 path of this process ("/user.slice/..."), from the "0::" line.
std::optional<std::string> own_cgroup() {
    const std::string text = read_text("/proc/self/cgroup");
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + at, end - at);
        if (line.substr(0, 3) == "0::") return std::string(line.substr(3));
        at = end + 1;
    }
    return std::nullopt;
}

std::optional<int> cgroup_limit() {
    auto path = own_cgroup();
    if (!path) return std::nullopt;
    std::optional<int> tightest;
    for (;;) {
        if (const auto q = quota_processors(read_text(kCgroupRoot + *path + "/cpu.max")))
            if (!tightest || *q < *tightest) tightest = q;
        if (path->empty() || *path == "/") break;
        const std::size_t slash = path->rfind('/');
        path->resize(slash == std::string::npos ? 0 : slash);
    }
    return tightest;
}

}  // namespace

std::optional<int> quota_processors(std::string_view cpu_max) {
    while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' '))
        cpu_max.remove_suffix(1);
    const std::size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto quota = read_count(cpu_max.substr(0, space));
    const auto period = read_count(cpu_max.substr(space + 1));
    if (!quota || !period) return std::nullopt;
    const long long n = (*quota + *period - 1) / *period;
    return static_cast<int>(n < kMaxProcessors ? n : kMaxProcessors);
}

int usable_processors() {
    int n = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    if (const auto limit = cgroup_limit(); limit && *limit < n) n = *limit;
    if (n > kMaxProcessors) n = kMaxProcessors;
    return n > 0 ? n : 1;
}

}  // namespace vellix::cli
