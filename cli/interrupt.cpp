// The signal thread: it waits in sigwait, so what it does on a signal is
// ordinary code, not a signal handler's narrow subset.
#include "interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "job/job.h"

namespace vellix::cli {
namespace {

std::atomic<bool> g_interrupted{false};

// A signal the command was started with ignored (nohup's SIGHUP) stays ignored.
sigset_t watched_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaddset(&set, sig);
    }
    return set;
}

struct Watch {
    std::mutex m;
    std::function<std::string()> summary;
};
Watch& watch() {
    static Watch w;
    return w;
}

[[noreturn]] void stop_run(int sig) {
    g_interrupted = true;
    // No output becomes visible from here on; a named temporary file goes.
    stop_all_jobs();
    std::string line;
    {
        const std::lock_guard lock(watch().m);
        if (watch().summary) line = watch().summary();
    }
    // The progress bar may be on the screen.
    if (::isatty(STDERR_FILENO) == 1) line.insert(0, "\r\033[K");
    line += '\n';
    (void)::write(STDERR_FILENO, line.data(), line.size());
    // Standard output was written by whole lines; what was buffered goes too.
    std::fflush(stdout);
    ::_exit(128 + sig);
}

void wait_for_signals(sigset_t set) {
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) == 0) stop_run(sig);
    }
}

}  // namespace

InterruptWatch::InterruptWatch(std::function<std::string()> summary) {
    {
        const std::lock_guard lock(watch().m);
        watch().summary = std::move(summary);
    }
    const sigset_t set = watched_signals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(wait_for_signals, set).detach();
}

InterruptWatch::~InterruptWatch() {
    const std::lock_guard lock(watch().m);
    watch().summary = nullptr;
}

bool interrupted() noexcept {
    return g_interrupted.load();
}

}  // namespace vellix::cli
