// The worker pool of a batch: an atomic counter hands out task numbers, and
// finished results wait in their slots until every earlier one is delivered.
#include "batch.h"

#include "processors.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace vellix::cli {

int default_jobs() {
    return usable_processors();
}

void run_batch(std::size_t count, int jobs, const BatchHooks& hooks) {
    if (count == 0) return;
    std::vector<std::optional<TaskResult>> slots(count);
    std::atomic<std::size_t> next{0};
    std::mutex m;
    std::condition_variable cv;
    std::size_t finished = 0;

    const auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            TaskResult r;
            try {
                r = hooks.task(i);
            } catch (const std::bad_alloc&) {
                r = TaskResult{false, {}, "out of memory"};
            }
            const std::lock_guard lock(m);
            slots[i] = std::move(r);
            ++finished;
            cv.notify_one();
        }
    };

    const std::size_t threads = std::min(count, static_cast<std::size_t>(std::max(jobs, 1)));
    // Declared after the slots, mutex and counters, so its joining destructors finish before what
    // the workers use is destroyed.
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);

    std::size_t delivered = 0, shown = 0;
    while (delivered < count) {
        std::vector<TaskResult> ready;
        std::size_t now = 0;
        {
            std::unique_lock lock(m);
            // Wakes for each newly finished task, deliverable or not: if task 1 ends before task
            // 0, ready stays empty, yet progress reports 1.
            cv.wait(lock, [&] { return finished > shown; });
            now = finished;
            for (std::size_t k = delivered; k < count && slots[k]; ++k) {
                ready.push_back(std::move(*slots[k]));
                slots[k].reset();
            }
        }
        for (auto& r : ready) hooks.deliver(delivered++, r);
        shown = now;
        if (hooks.progress) hooks.progress(now);
    }
}

}  // namespace vellix::cli
