// A fixed pool of worker threads that runs numbered tasks and hands their
// results back on the calling thread in task order, so output stays in the
// order of the command line however the work interleaves.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vellix::cli {

struct TaskResult {
    bool ok = false;
    std::string out;  // for standard output
    std::string err;  // the failure's message
};

struct BatchHooks {
    // Runs on a worker thread; may throw std::bad_alloc.
    std::function<TaskResult(std::size_t index)> task;
    // Runs on the calling thread, once per task, in index order.
    std::function<void(std::size_t index, TaskResult& result)> deliver;
    // Runs on the calling thread whenever the number of finished tasks grew.
    std::function<void(std::size_t finished)> progress;
};

// Runs tasks 0..count-1 on min(jobs, count) threads (at least one).
void run_batch(std::size_t count, int jobs, const BatchHooks& hooks);

// The default for -j: the processors this process may run on, at least 1.
int default_jobs();

}  // namespace vellix::cli
