// How many processors this process may run on: its CPU affinity, bounded by
// the CPU quota of its cgroup (a container's --cpus, a systemd CPUQuota).
#pragma once

#include <optional>
#include <string_view>

namespace vellix::cli {

// At least 1.
int usable_processors();

// The processors a cgroup v2 "cpu.max" text allows ("150000 100000" is 2,
// rounded up); nothing for "max" or a text that is not a quota.
std::optional<int> quota_processors(std::string_view cpu_max);

}  // namespace vellix::cli
